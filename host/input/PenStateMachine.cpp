/*
 * Turns each pen sample into tablet actions by updating four fields: whether a tool is in
 * proximity, which tool, the pressed button, and whether a settle is pending. apply branches on
 * the sample's phase through two local helpers, hover and prepareDown, both of which go through
 * enterProximity, so a change of tool emits the leave for the old tool before the enter for the
 * new one. HoverExit and reset close out in the same order: the release first, then the leave.
 */
#include "input/PenStateMachine.hpp"

namespace qel::host::input {
namespace {

using Action = PenStateMachine::Action;
using pencil::PencilPhase;
using pencil::PointerKind;

PenStateMachine::PenTool toolOf(PointerKind kind) {
  return kind == PointerKind::Eraser ? PenStateMachine::PenTool::Eraser
                                     : PenStateMachine::PenTool::Pen;
}

void append(PenStateMachine::Actions& to, PenStateMachine::Actions&& more) {
  to.insert(to.end(), more.begin(), more.end());
}

}  // namespace

PenStateMachine::Actions PenStateMachine::enterProximity(PenTool newTool, bool settle) {
  Actions actions;
  // A repeated sample with the same tool adds no second announcement and no extra settle.
  if (inProximity && tool == newTool)
    return actions;
  if (inProximity)
    actions.push_back({Action::Proximity{false, tool}});
  actions.push_back({Action::Proximity{true, newTool}});
  tool = newTool;
  inProximity = true;
  // The hover and the settle come after the enter, so a fresh pen press yields Proximity enter,
  // Hover, Settle before its Down.
  if (settle) {
    actions.push_back({Action::Hover{}});
    actions.push_back({Action::Settle{}});
    settlePending = false;
  }
  return actions;
}

PenStateMachine::Actions PenStateMachine::apply(PencilPhase phase, PointerKind kind,
                                                StrokeButton button, bool undoCancelledStrokes) {
  const PenTool sampleTool = toolOf(kind);
  Actions actions;
  const auto hover = [&] {
    // While pressed, a hover sample only reports movement; proximity and tool stay as they are.
    if (contact) {
      actions.push_back({Action::Hover{}});
      return;
    }
    append(actions, enterProximity(sampleTool, false));
    actions.push_back({Action::Hover{}});
    // A hover outside contact clears the pending settle, so the next press after it gets no extra
    // hover and settle from prepareDown.
    settlePending = false;
  };
  // Enters proximity for a press and adds the hover and settle a still-pending settle asks for.
  const auto prepareDown = [&] {
    append(actions, enterProximity(sampleTool, true));
    // Reached only when enterProximity returned early because the tool was already in proximity,
    // since an actual announcement has already cleared the flag.
    if (settlePending) {
      actions.push_back({Action::Hover{}});
      actions.push_back({Action::Settle{}});
      settlePending = false;
    }
  };

  switch (phase) {
    case PencilPhase::Hover:
      hover();
      break;
    case PencilPhase::Down:
      // A second Down while pressed releases the old button first, keeping each press matched by
      // one release.
      if (contact)
        actions.push_back({Action::Up{*contact}});
      prepareDown();
      actions.push_back({Action::Down{button}});
      contact = button;
      break;
    case PencilPhase::Moved:
      if (!contact) {
        hover();
      } else if (sampleTool == tool) {
        actions.push_back({Action::Drag{*contact}});
      } else {
        // Pen to eraser mid-stroke gives Up, Proximity leave pen, Proximity enter eraser, Hover,
        // Settle, then Down with the same button.
        actions.push_back({Action::Up{*contact}});
        prepareDown();
        actions.push_back({Action::Down{*contact}});
      }
      break;
    case PencilPhase::Up:
      // An Up with nothing pressed adds nothing, and proximity is kept.
      if (contact) {
        actions.push_back({Action::Up{*contact}});
        contact.reset();
      }
      break;
    case PencilPhase::HoverExit:
      if (contact) {
        actions.push_back({Action::Up{*contact}});
        contact.reset();
      }
      if (inProximity) {
        actions.push_back({Action::Proximity{false, tool}});
        inProximity = false;
      }
      break;
    case PencilPhase::Cancel:
      if (contact) {
        actions.push_back({Action::Up{*contact}});
        contact.reset();
        // An undo follows only the release of a real press; a cancel with nothing pressed adds no
        // undo.
        if (undoCancelledStrokes)
          actions.push_back({Action::Undo{}});
      }
      break;
  }
  return actions;
}

PenStateMachine::Actions PenStateMachine::reset() {
  Actions actions;
  // A pending settle is dropped too, so the next press relies only on a fresh announcement.
  settlePending = false;
  if (contact) {
    actions.push_back({Action::Up{*contact}});
    contact.reset();
  }
  if (inProximity) {
    actions.push_back({Action::Proximity{false, tool}});
    inProximity = false;
  }
  return actions;
}

}  // namespace qel::host::input
