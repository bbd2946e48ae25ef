// The tray icon: readable on a light panel and on a dark one, and its tooltip saying how the
// program is doing.
#include "app/TrayIcon.hpp"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "tests/widgets/WidgetTest.hpp"

namespace qel::host::app {
namespace {

class TrayIconTest : public testing::WidgetTest {};

// How many of the icon's pixels differ clearly from a panel of `panel` colour, drawn over it.
int standingOut(const QIcon& icon, QColor panel) {
  QImage picture(22, 22, QImage::Format_RGB32);
  picture.fill(panel);
  {
    QPainter painter(&picture);
    icon.paint(&painter, picture.rect());
  }
  int count = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QColor seen = picture.pixelColor(x, y);
      count += std::abs(seen.lightness() - panel.lightness()) > 100;
    }
  return count;
}

TEST_F(TrayIconTest, ReadsOnLightAndDarkPanelsAndSaysTheStateInItsTooltip) {
  TrayIcon tray([](QRect) {});
  for (const auto& panel : {QColor(0xf6, 0xf6, 0xf6), QColor(0x2b, 0x2b, 0x2b)})
    EXPECT_GT(standingOut(tray.icon(), panel), 30) << panel.name().toStdString();
}

TEST_F(TrayIconTest, ItsTooltipSaysWhatIsHappening) {
  TrayIcon tray([](QRect) {});
  server::PublishedState advertising;
  advertising.isAdvertising = true;
  auto asking = advertising;
  asking.isAdvertising = false;  // a tablet on the line asks for the code
  asking.pairingCode = "012345";
  auto streaming = advertising;
  streaming.connectedDeviceName = "Tab";
  streaming.linkTransport = link::LinkTransport::wired;
  streaming.isStreaming = true;
  streaming.encodedFPS = 60;
  const struct {
    const char* what;
    server::PublishedState state;
    QString tip;
  } cases[] = {
      {"advertising", advertising, QString::fromUtf8("Qelhost\nWaiting for a device…")},
      {"not advertising", {}, QStringLiteral("Qelhost\nNot advertising")},
      {"asking to pair", asking,
       QStringLiteral("Qelhost\nPairing code 012345\nEnter this code on your device.")},
  };
  for (const auto& c : cases) {
    tray.follow(c.state);
    EXPECT_EQ(tray.toolTip(), c.tip) << c.what;
  }
  tray.follow(streaming);
  EXPECT_TRUE(tray.toolTip().startsWith(QStringLiteral("Qelhost\nStreaming to ")))
      << tray.toolTip().toStdString();
  EXPECT_TRUE(tray.toolTip().endsWith(QString::fromUtf8(" · USB cable · 60 fps")))
      << tray.toolTip().toStdString();
}

}  // namespace
}  // namespace qel::host::app
