/*
 * Puts the Fit button in its own frameless, always-on-top tool window. QtFitButtonPanels::make
 * builds a FitButtonWindow holding a FitButtonView and returns an OpenFitButton that reaches the
 * window through a QPointer. place sizes the window and, when it is hidden, shows it; hide hides
 * it; destroying the panel hides the window and schedules its deletion. The view paints from the
 * model's isOn state and its own hover flag, and is told whether the desktop composites each time
 * the window goes from hidden to shown.
 */
#include "sources/widgets/FitButtonPanel.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <cmath>

#include "sources/widgets/PickerControls.hpp"
#include "sources/widgets/PickerSymbols.hpp"
#include "widgets/Painting.hpp"

namespace qel::host::sources {
namespace {

class OpenFitButton final : public FitButtonPanel {
 public:
  OpenFitButton(FitButtonWindow* window, std::function<bool()> desktopComposites)
      : m_window(window), m_desktopComposites(std::move(desktopComposites)) {}
  // deleteLater hands the deletion to the event loop, so the window is not freed while one of its
  // own events is still being handled.
  ~OpenFitButton() override {
    if (m_window) {
      m_window->hide();
      m_window->deleteLater();
    }
  }
  void place(base::RectD frame) override {
    // The QPointer turns null once the window is deleted, and place and hide then do nothing.
    if (!m_window)
      return;
    // Each value is rounded to the nearest pixel on its own, halves away from zero: x 10.5 gives
    // 11, width 80.4 gives 80.
    m_window->setGeometry(
        static_cast<int>(std::lround(frame.x)), static_cast<int>(std::lround(frame.y)),
        static_cast<int>(std::lround(frame.width)), static_cast<int>(std::lround(frame.height)));
    // The view is sized to the window only in the window's constructor, so it is stretched again
    // here after every resize.
    m_window->view().setGeometry(m_window->rect());
    if (m_window->isVisible())
      return;
    // Reached only when the window is hidden. With no callback the desktop counts as compositing.
    // Without a compositor the quiet fill is drawn opaque and the window is masked to the capsule.
    const bool composites = !m_desktopComposites || m_desktopComposites();
    m_window->view().setOpaque(!composites);
    widgets::shapeWindow(*m_window, m_window->view().shape(), composites);
    // Raised as it shows, not at every move: what opens over it later (the area selector's
    // dimming) stays over it.
    m_window->show();
    m_window->raise();
  }
  void hide() override {
    if (m_window)
      m_window->hide();
  }

 private:
  QPointer<FitButtonWindow> m_window;
  std::function<bool()> m_desktopComposites;
};

}  // namespace

FitButtonView::FitButtonView(const FitButtonModel& model, std::function<void()> action,
                             QWidget* parent)
    : QAbstractButton(parent), m_model(model), m_adapter(model, *this) {
  // Together with the window's no-focus flags, a click never moves the keyboard focus to the
  // button.
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover);
  connect(this, &QAbstractButton::clicked, [action = std::move(action)] { action(); });
}

// Enter and leave only flip the hover flag and repaint; paintEvent uses it to brighten the fill.
void FitButtonView::enterEvent(QEnterEvent* event) {
  m_hovering = true;
  update();
  QAbstractButton::enterEvent(event);
}

void FitButtonView::leaveEvent(QEvent* event) {
  m_hovering = false;
  update();
  QAbstractButton::leaveEvent(event);
}

QPainterPath FitButtonView::shape() const {
  // The half-pixel inset puts the 1-pixel pen on pixel centres. A radius of half the height makes
  // the ends round: a 24-high widget gives a 23-high capsule with radius 11.5.
  const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
  return shape;
}

void FitButtonView::setOpaque(bool opaque) {
  if (m_opaque == opaque)
    return;
  m_opaque = opaque;
  update();
}

void FitButtonView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool on = m_model.state().isOn;
  const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QColor fill =
      on ? widgets::accentRed(m_hovering ? 1.0 : 0.85) : palette().color(QPalette::Window);
  // Only the quiet state goes translucent, at alpha 0.75, or 0.95 under the pointer. The red "on"
  // fill keeps its own opacity.
  if (!on && !m_opaque)
    fill.setAlphaF(m_hovering ? 0.95f : 0.75f);
  painter.setBrush(fill);
  painter.setPen(on ? QPen(Qt::NoPen) : QPen(widgets::accentRed(0.5), 1));
  painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);

  const QColor ink = on ? QColor(Qt::white) : secondaryColour(palette());
  QFont font = this->font();
  font.setPixelSize(10);
  font.setWeight(QFont::DemiBold);
  const QFontMetricsF metrics(font);
  const QString label = QStringLiteral("Fit");
  constexpr double kSymbol = 9, kSpacing = 4;
  // Symbol, gap and label are centred as one block: a 15-pixel label gives 28 in all, so the block
  // starts 14 left of the centre.
  const double contentWidth = kSymbol + kSpacing + metrics.horizontalAdvance(label);
  const double left = capsule.center().x() - contentWidth / 2;
  // The symbol's box is two pixels taller than it is wide and sits one pixel higher than centred.
  paintPickerSymbol(painter, PickerSymbol::tablet,
                    QRectF(left, capsule.center().y() - kSymbol / 2 - 1, kSymbol, kSymbol + 2),
                    ink);
  painter.setFont(font);
  painter.setPen(ink);
  // One extra pixel of width keeps the label from being clipped by fractional advances.
  painter.drawText(QRectF(left + kSymbol + kSpacing, capsule.top(),
                          metrics.horizontalAdvance(label) + 1, capsule.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, label);
}

FitButtonWindow::FitButtonWindow(const FitButtonModel& model, std::function<void()> action)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint),
      m_view(new FitButtonView(model, std::move(action), this)) {
  // Lets the corners outside the capsule show through where the desktop composites.
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setWindowTitle(QStringLiteral("Qelhost Fit button"));
  // A starting size; place sets the real geometry later.
  resize(static_cast<int>(FitButtonController::kButtonSize.width),
         static_cast<int>(FitButtonController::kButtonSize.height));
  m_view->setGeometry(rect());
}

std::unique_ptr<FitButtonPanel> QtFitButtonPanels::make(const FitButtonModel& model,
                                                        std::function<void()> action) {
  // The window has no parent. The returned panel decides when it is deleted, and m_window turns
  // null once it is gone.
  auto* window = new FitButtonWindow(model, std::move(action));
  m_window = window;
  return std::make_unique<OpenFitButton>(window, m_desktopComposites);
}

}  // namespace qel::host::sources
