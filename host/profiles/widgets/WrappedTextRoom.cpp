#include "profiles/widgets/WrappedTextRoom.hpp"

#include <QEvent>
#include <QLayout>
#include <QWidget>
#include <algorithm>

namespace qel::host::profiles {
namespace {

class MinimumHeightKeeper final : public QObject {
 public:
  explicit MinimumHeightKeeper(QWidget& widget) : QObject(&widget), m_widget(widget) {
    widget.installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // A change of width or of what the layout holds: both come before the layout places its
    // items, so the height asked for is in place when it does.
    if (watched == &m_widget &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
      update();
    return false;
  }

 private:
  void update() {
    auto* layout = m_widget.layout();
    if (!layout || !layout->hasHeightForWidth())
      return;
    const int needed = std::max(layout->totalMinimumSize().height(),
                                layout->totalMinimumHeightForWidth(m_widget.width()));
    m_widget.setMinimumHeight(needed);
  }

  QWidget& m_widget;
};

}  // namespace

void keepRoomForWrappedText(QWidget& widget) {
  new MinimumHeightKeeper(widget);
}

}  // namespace qel::host::profiles
