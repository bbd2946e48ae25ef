/*
 * A floating notice window that takes no focus or input, stays on top and bypasses the window
 * manager on X11. It follows a notice model: a frame change moves it and resizes its view, and a
 * shown change displays or hides it. Its shape and opacity depend on whether the desktop
 * composites.
 */
#include "ui/widgets/NoticePanel.hpp"

#include <cmath>

#include "widgets/Painting.hpp"

namespace qel::host::ui {

NoticePanel::NoticePanel(const NoticeModel& model, std::function<bool()> desktopComposites)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput |
                           Qt::X11BypassWindowManagerHint),
      m_model(model),
      m_desktopComposites(std::move(desktopComposites)),
      m_view(new NoticeView(model, this)),
      m_adapter(model, *this, [this](runtime::ModelField field) { follow(field); }) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setWindowTitle(QStringLiteral("Qelhost notice"));
  // Sized from kPanelSize until the model's first frame arrives.
  m_view->resize(static_cast<int>(NoticeHUD::kPanelSize.width),
                 static_cast<int>(NoticeHUD::kPanelSize.height));
}

void NoticePanel::follow(runtime::ModelField field) {
  const auto& state = m_model.state();
  if (field == runtime::modelField<&NoticeState::frame>) {
    // Each coordinate is rounded to the nearest pixel.
    setGeometry(static_cast<int>(std::lround(state.frame.x)),
                static_cast<int>(std::lround(state.frame.y)),
                static_cast<int>(std::lround(state.frame.width)),
                static_cast<int>(std::lround(state.frame.height)));
    m_view->resize(size());
  } else if (field == runtime::modelField<&NoticeState::shown>) {
    if (state.shown) {
      // With no callback, compositing is assumed. Without compositing the view paints opaque, and
      // the window's shape is passed on for cutting.
      const bool composites = !m_desktopComposites || m_desktopComposites();
      m_view->setOpaque(!composites);
      widgets::shapeWindow(*this, m_view->shape(), composites);
      show();
      raise();
    } else {
      hide();
    }
  }
}

}  // namespace qel::host::ui
