// One screen of the quick-stamp area: what its overlay shows (the stamp's size, the pointer's
// last place over it, whether the pointer is over it now) and what the overlay's pointer does.
// The overlay's widget forwards its mouse here and draws the state; the controller hears the
// moves and the clicks.
//
// Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "base/Types.hpp"
#include "runtime/ObservableModel.hpp"

namespace qel::host::sources {

struct QuickRegionState {
  std::uint32_t displayID = 0;
  // The stamp's size, the same on every screen.
  base::SizeD rectSize;
  // The pointer's last place over this overlay; none until it first came over it, kept when it
  // leaves (the stamp stays drawn where the pointer left).
  std::optional<base::PointD> cursor;
  bool hovering = false;
};
using QuickRegionModel = runtime::ObservableModel<QuickRegionState>;

class QuickRegionScreen {
 public:
  struct Callbacks {
    std::function<void(QuickRegionScreen&)> onMove;
    std::function<void(QuickRegionScreen&)> onClick;
  };

  QuickRegionScreen(std::uint32_t displayID, base::SizeD rectSize, Callbacks callbacks);
  QuickRegionScreen(const QuickRegionScreen&) = delete;
  QuickRegionScreen& operator=(const QuickRegionScreen&) = delete;

  const QuickRegionModel& model() const { return m_model; }
  std::uint32_t displayID() const { return m_model.state().displayID; }
  const std::optional<base::PointD>& cursor() const { return m_model.state().cursor; }
  bool hovering() const { return m_model.state().hovering; }
  void setRectSize(base::SizeD size);

  // The overlay's pointer: moves while it hovers, leaving, and a drag (a press alone is one)
  // reporting each place it reaches and where it ends.
  void pointerMoved(base::PointD location);
  void pointerLeft();
  void dragChanged(base::PointD location);
  void dragEnded(base::PointD location);

 private:
  QuickRegionModel m_model;
  Callbacks m_callbacks;
};

}  // namespace qel::host::sources
