#include "ui/widgets/MenuBarTexts.hpp"

#include <QCoreApplication>
#include <QLocale>

#include "widgets/Painting.hpp"
#include "widgets/StatusSymbols.hpp"
#include "widgets/Texts.hpp"

namespace qel::host::ui {

QString menuStatusText(const server::PublishedState& state) {
  if (!state.connectedDeviceName) {
    if (state.isAdvertising)
      //: Menu bar status
      return QCoreApplication::translate("MenuBarView", "Waiting for a device…");
    //: Menu bar status: tablets can't find this computer over Wi-Fi
    return QCoreApplication::translate("MenuBarView", "Not advertising");
  }
  const auto name = widgets::isolated(widgets::text(*state.connectedDeviceName));
  const auto fps = static_cast<qlonglong>(state.encodedFPS);
  if (!state.linkTransport) {
    if (state.isStreaming)
      //: Menu bar status
      return QCoreApplication::translate("MenuBarView", "Streaming to %1 · %2 fps")
          .arg(name)
          .arg(fps);
    //: Menu bar status
    return QCoreApplication::translate("MenuBarView", "Connected to %1").arg(name);
  }
  const auto link = linkLabel(*state.linkTransport);
  if (state.isStreaming)
    //: Menu bar status: device, link (USB cable, Wi-Fi), frames per second
    return QCoreApplication::translate("MenuBarView", "Streaming to %1 · %2 · %3 fps")
        .arg(name, link)
        .arg(fps);
  //: Menu bar status: device, link (USB cable, Wi-Fi)
  return QCoreApplication::translate("MenuBarView", "Connected to %1 · %2").arg(name, link);
}

QString linkLabel(link::LinkTransport transport) {
  switch (transport) {
    case link::LinkTransport::wired:
      //: Connection link
      return QCoreApplication::translate("MenuBarView", "USB cable");
    case link::LinkTransport::wifi:
      //: Connection link
      return QCoreApplication::translate("MenuBarView", "Wi-Fi");
    case link::LinkTransport::other:
      break;
  }
  //: Connection link
  return QCoreApplication::translate("MenuBarView", "Network");
}

std::optional<QString> encoderStatsLine(const std::optional<wire::HostStatsMessage>& stats) {
  if (!stats)
    return std::nullopt;
  const auto encoder = stats->encoder == "hardware"
                           //: Menu bar stats
                           ? QCoreApplication::translate("MenuBarView", "Hardware encoder")
                           //: Menu bar stats
                           : QCoreApplication::translate("MenuBarView", "Software encoder");
  if (!stats->capture_to_send_ms)
    return encoder;
  //: Menu bar stats: picture time on this computer, and the encoder
  return QCoreApplication::translate("MenuBarView", "Capture to send %1 ms · %2")
      .arg(QLocale().toString(*stats->capture_to_send_ms, 'f', 1), encoder);
}

QString forgetDevicesText(std::int64_t count) {
  // The English singular, until a translation gives its own plural forms.
  if (count == 1)
    //: Menu bar button, with one paired device
    return QCoreApplication::translate("MenuBarView", "Forget 1 paired device");
  //: Menu bar button (plural)
  return QCoreApplication::translate("MenuBarView", "Forget %n paired devices", nullptr,
                                     static_cast<int>(count));
}

QString displaysLine(const std::vector<std::string>& names) {
  QStringList joined;
  for (const auto& name : names)
    joined << widgets::text(name);
  return QCoreApplication::translate("MenuBarView", "Displays: %1").arg(joined.join(", "));
}

QString qualityLabel(settings::StreamQuality quality) {
  switch (quality) {
    case settings::StreamQuality::retina:
      return QStringLiteral("Sharpest (full resolution)");
    case settings::StreamQuality::balanced:
      return QStringLiteral("Balanced");
    case settings::StreamQuality::performance:
      break;
  }
  return QStringLiteral("Performance (lowest latency)");
}

QColor statusDotColour(const server::PublishedState& state) {
  if (state.connectedDeviceName)
    return widgets::systemGreen();
  return state.isAdvertising ? widgets::systemOrange() : widgets::accentRed();
}

}  // namespace qel::host::ui
