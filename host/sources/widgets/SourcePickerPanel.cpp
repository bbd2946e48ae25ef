/*
 * Puts the picker's view in a frameless tool window that stays on top, and hands the caller a
 * handle whose destruction closes that window. QtPickerPanels::open builds the panel, centres and
 * shows it, gives its search field the keyboard and keeps it in a guarded pointer. The returned
 * OpenPanel guards the panel too, so a panel already destroyed is skipped. Escape reaching the
 * panel reports no result through the same callback the view uses.
 */
#include "sources/widgets/SourcePickerPanel.hpp"

#include <QKeyEvent>
#include <QLineEdit>

#include "widgets/WindowFrames.hpp"

namespace qel::host::sources {
namespace {

// Hides the panel at once and deletes it once the event that closed it is over: the panel may be
// closed from inside its own key or click handler.
class OpenPanel final : public PickerPanel {
 public:
  explicit OpenPanel(KeyablePanel* panel) : m_panel(panel) {}
  ~OpenPanel() override {
    if (m_panel) {
      m_panel->hide();
      m_panel->deleteLater();
    }
  }
  void hide() override {
    if (m_panel)
      m_panel->hide();
  }

 private:
  QPointer<KeyablePanel> m_panel;
};

}  // namespace

KeyablePanel::KeyablePanel(std::shared_ptr<PickerModel> model, PickerPanels::OnResult onResult)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_onResult(onResult),
      m_view(new SourcePickerView(std::move(model), std::move(onResult), this)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setWindowTitle(QStringLiteral("Qelhost source picker"));
  setFixedSize(SourcePickerView::kWidth, SourcePickerView::kHeight);
  m_view->setGeometry(rect());
}

void KeyablePanel::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape)
    m_onResult(std::nullopt);
  else
    QWidget::keyPressEvent(event);
}

std::unique_ptr<PickerPanel> QtPickerPanels::open(std::shared_ptr<PickerModel> model,
                                                  OnResult onResult) {
  auto* panel = new KeyablePanel(std::move(model), std::move(onResult));
  widgets::centreOnScreen(*panel);
  panel->show();
  panel->raise();
  panel->activateWindow();
  panel->view().searchField().setFocus(Qt::ActiveWindowFocusReason);
  m_current = panel;
  return std::make_unique<OpenPanel>(panel);
}

}  // namespace qel::host::sources
