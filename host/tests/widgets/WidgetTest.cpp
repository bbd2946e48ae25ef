/*
 * Sets up the one Qt application each widget test process shares, runs waiting events, and renders
 * widgets into PNG pictures, optionally over a painted desktop. ensureApplication has to run
 * before any widget is made, which the fixture's constructor does. snapshot applies a look, lays
 * the widget out and drains events through processEvents, then paints the sampleDesktop backdrop
 * and the widget into one image. It saves that image under snapshotFolder, in a subfolder named
 * after the running test suite.
 */
#include "tests/widgets/WidgetTest.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QStyleFactory>
#include <QWidget>
#include <cstdlib>
#include <memory>

namespace qel::host::testing {

void WidgetTest::ensureApplication() {
  // Any existing application, ours or one a test made, ends the setup, so style and font are set
  // at most once per process.
  if (QCoreApplication::instance())
    return;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The offscreen platform's screen, the same on every machine.
  ::setenv("QT_QPA_OFFSCREEN_NO_GLX", "1", 1);
  // QApplication keeps references to argc and argv, so they need static storage that outlives it.
  static int argc = 1;
  static char name[] = "qel-widget-test";
  static char* argv[] = {name, nullptr};
  // Made on the heap and never deleted, so it lives until the process ends.
  static auto* application = new QApplication(argc, argv);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(widgets::kBodyPixelSize);
  QApplication::setFont(font);
  QApplication::setLayoutDirection(Qt::LeftToRight);
  (void)application;
}

void WidgetTest::processEvents() {
  // Each round first delivers pending deferred deletions, which processEvents alone leaves waiting
  // outside an event loop, and then the other events. Events posted during one round run in the
  // next.
  for (int round = 0; round < 3; ++round) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

std::filesystem::path snapshotFolder() {
  return QEL_SNAPSHOT_DIR;
}

std::filesystem::path WidgetTest::snapshot(QWidget& widget, std::string_view name,
                                           const widgets::Look& look, Backdrop backdrop) {
  widgets::applyLook(widget, look);
  widget.ensurePolished();
  // Activating the layout sets the children's geometry now, so the render below sees the final
  // placement.
  if (widget.layout())
    widget.layout()->activate();
  processEvents();
  const QSize size = widget.size();
  QImage picture(size, QImage::Format_ARGB32_Premultiplied);
  // The transparent fill is what Backdrop::none leaves wherever the widget paints nothing.
  picture.fill(Qt::transparent);
  {
    // The painter is scoped so that it finishes before the picture is saved.
    QPainter painter(&picture);
    if (backdrop == Backdrop::desktop)
      painter.drawImage(QPoint(0, 0), sampleDesktop(size));
    // Only DrawChildren is passed, not DrawWindowBackground, so the backdrop shows wherever the
    // widget does not paint.
    widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
  }
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // Outside a running test the pictures go to an "unnamed" folder.
  const auto folder = snapshotFolder() / (test ? test->test_suite_name() : "unnamed");
  std::filesystem::create_directories(folder);
  const auto file = folder / (std::string(name) + "-" + look.name() + ".png");
  // A failed save is a non-fatal expectation failure, and the path is returned anyway.
  EXPECT_TRUE(picture.save(QString::fromStdString(file.string()), "PNG")) << file;
  return file;
}

QImage sampleDesktop(QSize size) {
  QImage desktop(size, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&desktop);
  QLinearGradient sky(0, 0, size.width(), size.height());
  sky.setColorAt(0, QColor(0x3a, 0x6e, 0xa5));
  sky.setColorAt(1, QColor(0x8e, 0x5b, 0x9e));
  painter.fillRect(desktop.rect(), sky);
  // Two windows with a title bar and some lines of "text".
  const std::array<std::pair<QRectF, QColor>, 2> windows{
      std::pair{QRectF(0.08, 0.12, 0.46, 0.5), QColor(0xf4, 0xf4, 0xf4)},
      std::pair{QRectF(0.4, 0.35, 0.5, 0.5), QColor(0xfa, 0xf6, 0xe8)}};
  for (const auto& [relative, colour] : windows) {
    // The rectangles are fractions of the picture. At 1000×500 the first window is at 80,60 and is
    // 460×250.
    const QRectF frame(relative.x() * size.width(), relative.y() * size.height(),
                       relative.width() * size.width(), relative.height() * size.height());
    painter.fillRect(frame, colour);
    painter.fillRect(QRectF(frame.topLeft(), QSizeF(frame.width(), 22)), QColor(0xd8, 0xd8, 0xd8));
    painter.setPen(QColor(0x99, 0x99, 0x99));
    // Grey lines every 18 px, starting 40 px below the window's top and stopping 12 px above its
    // bottom, inset 16 px on the left and 40 px on the right.
    for (double y = frame.top() + 40; y < frame.bottom() - 12; y += 18)
      painter.drawLine(QPointF(frame.left() + 16, y), QPointF(frame.right() - 40, y));
  }
  return desktop;
}

}  // namespace qel::host::testing
