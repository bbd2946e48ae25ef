/*
 * Tests PenStateMachine, which turns each pencil sample (phase, pointer kind, button, undo flag)
 * into a list of actions and keeps four public fields: proximity, tool, held contact and a pending
 * settle. The table test builds each case on a fresh machine by replaying earlier samples and then
 * forcing settlePending, so the actions and fields after one applied sample can be checked on
 * their own. The other tests check that a finger behaves as the pen, how enterProximity swaps
 * tools and when it clears the pending settle, and that reset releases everything but remembers
 * the tool.
 */
#include "input/PenStateMachine.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace qel::host::input {

// Readable failures: "proximity(true, pen)", "down(left)", ...
void PrintTo(const PenStateMachine::Action& action, std::ostream* out) {
  using A = PenStateMachine::Action;
  // GoogleTest finds PrintTo in the type's namespace and uses it in failure messages, so a
  // mismatched action vector prints as readable action names with buttons named by
  // stroke_button_name.
  const auto button = [](pencil::StrokeButton b) {
    return std::string(pencil::stroke_button_name(b));
  };
  std::visit(
      [&](const auto& kind) {
        using K = std::decay_t<decltype(kind)>;
        // Chosen at compile time per variant alternative; the final else takes every alternative
        // not named above and prints it as undo.
        if constexpr (std::is_same_v<K, A::Proximity>)
          *out << "proximity(" << (kind.entering ? "true" : "false") << ", "
               << (kind.tool == SyntheticEvents::PenTool::Pen ? "pen" : "eraser") << ")";
        else if constexpr (std::is_same_v<K, A::Down>)
          *out << "down(" << button(kind.button) << ")";
        else if constexpr (std::is_same_v<K, A::Drag>)
          *out << "drag(" << button(kind.button) << ")";
        else if constexpr (std::is_same_v<K, A::Up>)
          *out << "up(" << button(kind.button) << ")";
        else if constexpr (std::is_same_v<K, A::Hover>)
          *out << "hover";
        else if constexpr (std::is_same_v<K, A::Settle>)
          *out << "settle";
        else
          *out << "undo";
      },
      action.kind);
}

namespace {

using A = PenStateMachine::Action;
using pencil::PencilPhase;
using pencil::PointerKind;
using pencil::StrokeButton;
using Tool = SyntheticEvents::PenTool;

// Short names keep each table row on one line.
constexpr auto kPen = PointerKind::Pen;
constexpr auto kEraser = PointerKind::Eraser;
constexpr auto kFinger = PointerKind::Finger;
constexpr auto kLeft = StrokeButton::Left;
constexpr auto kRight = StrokeButton::Right;
constexpr auto kMiddle = StrokeButton::Middle;

// Builders for expected actions; the three kinds without a payload are shared constants instead.
A prox(bool entering, Tool tool) {
  return {A::Proximity{entering, tool}};
}
A down(StrokeButton b) {
  return {A::Down{b}};
}
A drag(StrokeButton b) {
  return {A::Drag{b}};
}
A up(StrokeButton b) {
  return {A::Up{b}};
}
const A kHover{A::Hover{}};
const A kSettle{A::Settle{}};
const A kUndo{A::Undo{}};

// The defaults make {H} a plain pen hover with the left button and no undo request; only the
// cancel rows set undo.
struct Sample {
  PencilPhase phase;
  PointerKind kind = kPen;
  StrokeButton button = kLeft;
  bool undo = false;
};

// Expected values for the machine's four public fields, compared one by one by expectState with
// the case name on each failure.
struct State {
  bool inProximity;
  Tool tool;
  std::optional<StrokeButton> contact;
  bool settlePending;
};

struct Case {
  std::string name;
  std::vector<Sample> before;  // brings the machine into the state the case starts from
  // Written over the machine's flag after the replay, so a case can start with a pending settle
  // without a sample sequence that leaves one.
  bool settlePendingBefore = false;
  Sample sample;
  // Expected actions in order; an empty list means the sample changes nothing that is emitted.
  std::vector<A> actions;
  State after;
};

void expectState(const PenStateMachine& pen, const State& state, const std::string& name) {
  EXPECT_EQ(pen.inProximity, state.inProximity) << name;
  EXPECT_EQ(pen.tool, state.tool) << name;
  EXPECT_EQ(pen.contact, state.contact) << name;
  EXPECT_EQ(pen.settlePending, state.settlePending) << name;
}

TEST(PenStateMachine_Apply, EveryTransition) {
  const auto H = PencilPhase::Hover;
  const auto D = PencilPhase::Down;
  const auto M = PencilPhase::Moved;
  const auto U = PencilPhase::Up;
  const auto X = PencilPhase::HoverExit;
  const auto C = PencilPhase::Cancel;
  // The rows pin these rules down: a first hover, move or down announces proximity and a hover
  // before anything else, and a down also settles before pressing; a new tool leaves the old
  // tool's proximity first, lifting a held button before that, and a move with the other tool
  // restarts the stroke with the held button; a hover drops a pending settle without emitting
  // settle, but keeps it while touching; a drag keeps the button of its down whatever the move
  // reports; up, hover exit and cancel with nothing to end emit nothing.
  const std::vector<Case> cases = {
      {"first hover",
       {},
       false,
       {H},
       {prox(true, Tool::Pen), kHover},
       {true, Tool::Pen, {}, false}},
      {"hover again", {{H}}, false, {H}, {kHover}, {true, Tool::Pen, {}, false}},
      {"hover clears a pending settle without settling",
       {{H}},
       true,
       {H},
       {kHover},
       {true, Tool::Pen, {}, false}},
      {"eraser hover after pen hover",
       {{H}},
       false,
       {H, kEraser},
       {prox(false, Tool::Pen), prox(true, Tool::Eraser), kHover},
       {true, Tool::Eraser, {}, false}},
      {"hover while touching", {{D}}, true, {H}, {kHover}, {true, Tool::Pen, kLeft, true}},
      {"first down",
       {},
       false,
       {D},
       {prox(true, Tool::Pen), kHover, kSettle, down(kLeft)},
       {true, Tool::Pen, kLeft, false}},
      {"down after hover", {{H}}, false, {D}, {down(kLeft)}, {true, Tool::Pen, kLeft, false}},
      {"down with a pending settle",
       {{H}},
       true,
       {D, kPen, kRight},
       {kHover, kSettle, down(kRight)},
       {true, Tool::Pen, kRight, false}},
      {"eraser down after pen hover",
       {{H}},
       false,
       {D, kEraser},
       {prox(false, Tool::Pen), prox(true, Tool::Eraser), kHover, kSettle, down(kLeft)},
       {true, Tool::Eraser, kLeft, false}},
      {"down while pressed, same tool",
       {{D}},
       false,
       {D, kPen, kMiddle},
       {up(kLeft), down(kMiddle)},
       {true, Tool::Pen, kMiddle, false}},
      {"down while pressed, other tool",
       {{D}},
       false,
       {D, kEraser, kRight},
       {up(kLeft), prox(false, Tool::Pen), prox(true, Tool::Eraser), kHover, kSettle, down(kRight)},
       {true, Tool::Eraser, kRight, false}},
      {"move without contact is a hover",
       {},
       false,
       {M},
       {prox(true, Tool::Pen), kHover},
       {true, Tool::Pen, {}, false}},
      {"move while pressed",
       {{D, kPen, kRight}},
       false,
       {M, kPen, kLeft},
       {drag(kRight)},
       {true, Tool::Pen, kRight, false}},
      {"eraser move while the pen presses right",
       {{D, kPen, kRight}},
       false,
       {M, kEraser},
       {up(kRight), prox(false, Tool::Pen), prox(true, Tool::Eraser), kHover, kSettle,
        down(kRight)},
       {true, Tool::Eraser, kRight, false}},
      {"up while pressed", {{D}}, false, {U}, {up(kLeft)}, {true, Tool::Pen, {}, false}},
      {"up without contact", {{H}}, true, {U}, {}, {true, Tool::Pen, {}, true}},
      {"hover exit during a stroke",
       {{D}},
       false,
       {X},
       {up(kLeft), prox(false, Tool::Pen)},
       {false, Tool::Pen, {}, false}},
      {"hover exit in proximity",
       {{H, kEraser}},
       false,
       {X},
       {prox(false, Tool::Eraser)},
       {false, Tool::Eraser, {}, false}},
      {"second hover exit", {{H}, {X}}, false, {X}, {}, {false, Tool::Pen, {}, false}},
      {"cancel with undo",
       {{D}},
       false,
       {C, kPen, kLeft, true},
       {up(kLeft), kUndo},
       {true, Tool::Pen, {}, false}},
      {"cancel without undo",
       {{D}},
       false,
       {C, kPen, kLeft, false},
       {up(kLeft)},
       {true, Tool::Pen, {}, false}},
      {"cancel without contact",
       {{H}},
       false,
       {C, kPen, kLeft, true},
       {},
       {true, Tool::Pen, {}, false}},
  };
  // Each case gets a fresh machine; the replay's actions are discarded, only the state it leaves
  // matters.
  for (const auto& c : cases) {
    PenStateMachine pen;
    for (const auto& s : c.before)
      pen.apply(s.phase, s.kind, s.button, s.undo);
    // Set after the replay so the replayed samples cannot change it.
    pen.settlePending = c.settlePendingBefore;
    EXPECT_EQ(pen.apply(c.sample.phase, c.sample.kind, c.sample.button, c.sample.undo), c.actions)
        << c.name;
    expectState(pen, c.after, c.name);
  }
}

// Sample by sample, a finger stroke must give exactly the actions of a pen stroke and leave the
// tool at Pen, so a finger never announces a tool of its own.
TEST(PenStateMachine_Apply, FingerDrivesThePen) {
  PenStateMachine pen;
  PenStateMachine finger;
  const std::vector<Sample> stroke = {{PencilPhase::Hover},
                                      {PencilPhase::Down},
                                      {PencilPhase::Moved},
                                      {PencilPhase::Up},
                                      {PencilPhase::HoverExit}};
  for (const auto& s : stroke)
    EXPECT_EQ(finger.apply(s.phase, kFinger, s.button, false),
              pen.apply(s.phase, kPen, s.button, false));
  EXPECT_EQ(finger.tool, Tool::Pen);
}

// The second argument decides whether a tool change also emits hover and settle. On a fresh
// machine the first call only enters proximity; the same tool again emits nothing and keeps a
// pending settle; a switch with true leaves, enters, hovers and settles, clearing the flag; a
// switch with false only swaps proximity and keeps the flag.
TEST(PenStateMachine_EnterProximity, SameToolDoesNothingOtherToolSwitches) {
  PenStateMachine pen;
  EXPECT_EQ(pen.enterProximity(Tool::Pen, false), (std::vector<A>{prox(true, Tool::Pen)}));
  pen.settlePending = true;
  EXPECT_EQ(pen.enterProximity(Tool::Pen, true), std::vector<A>{});
  EXPECT_TRUE(pen.settlePending);
  EXPECT_EQ(pen.enterProximity(Tool::Eraser, true),
            (std::vector<A>{prox(false, Tool::Pen), prox(true, Tool::Eraser), kHover, kSettle}));
  EXPECT_FALSE(pen.settlePending);
  pen.settlePending = true;
  EXPECT_EQ(pen.enterProximity(Tool::Pen, false),
            (std::vector<A>{prox(false, Tool::Eraser), prox(true, Tool::Pen)}));
  EXPECT_TRUE(pen.settlePending) << "only a settling announcement clears it";
}

// reset lifts the held button (here the right one from the eraser down) before leaving proximity
// with the current tool, clears contact and the pending settle, and keeps the tool; a second reset
// finds nothing to release.
TEST(PenStateMachine_Reset, LiftsLeavesAndKeepsTheTool) {
  PenStateMachine pen;
  pen.apply(PencilPhase::Down, kEraser, kRight, false);
  pen.settlePending = true;
  EXPECT_EQ(pen.reset(), (std::vector<A>{up(kRight), prox(false, Tool::Eraser)}));
  EXPECT_FALSE(pen.inProximity);
  EXPECT_EQ(pen.contact, std::nullopt);
  EXPECT_FALSE(pen.settlePending);
  EXPECT_EQ(pen.tool, Tool::Eraser);
  EXPECT_EQ(pen.reset(), std::vector<A>{});
  // The next announcement compares against the eraser.
  EXPECT_EQ(pen.apply(PencilPhase::Hover, kPen, kLeft, false),
            (std::vector<A>{prox(true, Tool::Pen), kHover}));
}

}  // namespace
}  // namespace qel::host::input
