// One screen of the area selector: what its overlay shows (the selection and the pointer while
// it hovers) and what the overlay's pointer does to it. The overlay's widget forwards its mouse
// to the operations here and draws the state; the controller owns the screens and hears the
// clearing of other screens and the confirmations.
//
// Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "base/Types.hpp"
#include "runtime/ObservableModel.hpp"
#include "sources/RegionDrag.hpp"

namespace qel::host::sources {

struct RegionState {
  std::uint32_t displayID = 0;
  // In the overlay's own space; none while nothing is selected on this screen.
  std::optional<base::RectD> selection;
  // The pointer while it hovers over the overlay.
  std::optional<base::PointD> hoverPoint;
};
using RegionModel = runtime::ObservableModel<RegionState>;

class RegionScreen {
 public:
  struct Callbacks {
    // A drag began here: every other screen drops its selection.
    std::function<void(RegionScreen&)> onOtherScreensClear;
    // The button, or a double click: stream the selection if it is large enough.
    std::function<void()> onConfirm;
  };

  // A selection narrower or lower than this is dropped at the end of a drag.
  static constexpr double kMinimumKept = 8;

  RegionScreen(std::uint32_t displayID, std::optional<base::RectD> selection, Callbacks callbacks);
  RegionScreen(const RegionScreen&) = delete;
  RegionScreen& operator=(const RegionScreen&) = delete;

  const RegionModel& model() const { return m_model; }
  std::uint32_t displayID() const { return m_model.state().displayID; }
  const std::optional<base::RectD>& selection() const { return m_model.state().selection; }
  void setSelection(std::optional<base::RectD> selection);

  // The overlay's pointer. A drag reports its start and each place the pointer reaches, from
  // the press on (a press alone is a drag that has not moved), then its end.
  void dragChanged(base::PointD start, base::PointD location);
  void dragEnded();
  // The pointer over the overlay; none when it left.
  void hover(std::optional<base::PointD> point);
  void confirm();

  // The mode of the drag under way; none between drags.
  const std::optional<DragMode>& dragMode() const { return m_dragMode; }

 private:
  RegionModel m_model;
  Callbacks m_callbacks;
  std::optional<DragMode> m_dragMode;
};

}  // namespace qel::host::sources
