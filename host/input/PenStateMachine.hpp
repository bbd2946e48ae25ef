// Turns the phase of each pen sample into the ordered tablet actions the desktop must see, with
// the guarantees drawing applications rely on: a tool is announced in proximity before it
// touches, a change of tool leaves proximity with the old tool and enters with the new one (and
// lifts and presses again during a stroke), every press is matched by a release, and a press
// after a fresh proximity announcement is preceded by a hover and a short settle pause.
//
// A plain value without I/O. Not shared: only the injection queue touches it.
#pragma once

#include <optional>
#include <variant>
#include <vector>

#include <qel/pencil.hpp>

#include "input/SyntheticEvents.hpp"

namespace qel::host::input {

struct PenStateMachine {
  using PenTool = SyntheticEvents::PenTool;
  using StrokeButton = pencil::StrokeButton;

  struct Action {
    // Tablet proximity enter (true) or leave (false) for that tool.
    struct Proximity {
      bool entering = false;
      PenTool tool = PenTool::Pen;
      bool operator==(const Proximity&) const = default;
    };
    struct Down {  // press the button (a tablet point event)
      StrokeButton button = StrokeButton::Left;
      bool operator==(const Down&) const = default;
    };
    struct Drag {  // move with the button pressed
      StrokeButton button = StrokeButton::Left;
      bool operator==(const Drag&) const = default;
    };
    struct Up {  // release the button
      StrokeButton button = StrokeButton::Left;
      bool operator==(const Up&) const = default;
    };
    struct Hover {  // a tablet-point move without pressure
      bool operator==(const Hover&) const = default;
    };
    struct Settle {  // pause the injection queue briefly
      bool operator==(const Settle&) const = default;
    };
    struct Undo {  // tap the application's undo shortcut
      bool operator==(const Undo&) const = default;
    };
    using Kind = std::variant<Proximity, Down, Drag, Up, Hover, Settle, Undo>;

    Kind kind;
    bool operator==(const Action&) const = default;
  };
  using Actions = std::vector<Action>;

  // The actions for one sample, in the order they must be performed. The tool is the eraser for
  // an eraser sample and the pen otherwise (fingers drive the pen). `button` matters only for a
  // down; the other phases act on the pressed button. `undoCancelledStrokes` makes a cancelled
  // stroke end with an undo.
  Actions apply(pencil::PencilPhase phase, pencil::PointerKind kind, StrokeButton button,
                bool undoCancelledStrokes);
  // Announces `tool` in proximity, leaving with another tool first; with `settle`, a hover and a
  // settle pause follow the announcement and the pending settle is cleared. Nothing when `tool`
  // is already in proximity.
  Actions enterProximity(PenTool tool, bool settle);
  // Lifts a pressed button and leaves proximity; the tool is kept, so that the next
  // announcement compares against the last tool used.
  Actions reset();

  bool inProximity = false;
  PenTool tool = PenTool::Pen;
  std::optional<StrokeButton> contact;  // the pressed button; none when not touching
  // Proximity was announced again while not touching: the next press must be preceded by a
  // hover and a settle.
  bool settlePending = false;
};

}  // namespace qel::host::input
