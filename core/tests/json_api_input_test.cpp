// The JSON methods of the per-connection input helpers: the stateless typing, latch, action and
// shortcut methods, and the objects kept under handles. The rules themselves are the modules'
// own tests; these cases pin what the JSON layer adds: argument names, forms and defaults, the
// answers' shapes, and the handle table.
#include <gtest/gtest.h>

#include <string>

#include "qel/json_api.hpp"

namespace qel::json_api {
namespace {

struct Case {
  std::string method;
  std::string args;
  std::string answer;  // the answer text, or the error's one-line text
};

// Runs the cases in order on one interface, so that objects made by one case are there for the
// next.
void run_cases(JsonApi& api, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.args);
    auto answer = api.call(c.method, c.args);
    EXPECT_EQ(answer ? *answer : answer.error().text(), c.answer);
  }
}

void run_cases(std::initializer_list<Case> cases) {
  JsonApi api;
  run_cases(api, cases);
}

constexpr const char* kProfile = R"("profile":{"schema":1,"appKey":"a","name":"A",)"
                                 R"("updatedAt":"t","groups":[])";

std::string with_profile(const std::string& members, const std::string& profile_tail = "}") {
  return "{" + std::string(kProfile) + profile_tail + members + "}";
}

TEST(JsonApiInput, TypingAndLatch) {
  run_cases({
      // Every capability by default: a key goes out as a keyShortcut tap.
      {"typing.routeKey", R"({"key":{"char":"a"},"host":"mac"})",
       R"({"messages":[{"message":{"key":{"char":"a"},"modifiers":0,"phase":"tap"},)"
       R"("type":"keyShortcut"}],"unsent":""})"},
      // A host without keyShortcut gets key packets at US positions; what has none is unsent
      // as given.
      {"typing.routeKey",
       R"({"key":{"char":"A"},"phase":"down","held":8,"host":"windows","capabilities":[]})",
       R"({"messages":[{"packet":{"hidUsage":4,"isDown":true,"modifiers":3},"type":"key"}],)"
       R"("unsent":""})"},
      {"typing.routeKey", R"({"key":{"char":"É"},"host":"mac","capabilities":["penV2"]})",
       R"({"messages":[],"unsent":"É"})"},
      {"typing.routeKey", R"({"key":{"char":"a"},"phase":"Tap","host":"mac"})",
       "invalid arguments: argument phase: unknown variant `Tap`, expected one of `tap`, "
       "`down`, `up`"},
      {"typing.routeKey", R"({"key":{"char":"a"}})", "invalid arguments: missing argument host"},
      {"typing.routeText", R"({"text":"hi","replaceBefore":2,"host":"mac"})",
       R"({"messages":[{"message":{"replaceBefore":2,"text":"hi"},"type":"text"}],"unsent":""})"},
      {"typing.routeText",
       R"({"text":"x","host":"mac","capabilities":["textInput","textInput","openSetup"]})",
       R"({"messages":[{"message":{"replaceBefore":0,"text":"x"},"type":"text"}],"unsent":""})"},
      {"typing.routeText", R"({"text":"x","replaceBefore":-1,"host":"mac"})",
       "invalid arguments: argument replaceBefore: invalid value: integer `-1`, expected u32"},
      {"latch.merge", R"({"requested":16,"host":"windows"})", "8"},
      {"latch.merge", R"({"requested":8,"host":"windows"})", "2"},
      {"latch.merge", R"({"requested":1,"latched":4,"host":"mac"})", "5"},
      {"latch.merge", R"({"host":"mac"})", "0"},
      {"latch.route", R"({"text":"ab","latched":1,"host":"mac"})", R"({"text":"ab"})"},
      {"latch.route", R"({"text":"a","held":4,"host":"mac"})", R"({"text":"a"})"},
      {"latch.route", R"({"text":"a","held":4,"host":"windows"})",
       R"({"shortcuts":[{"key":{"char":"a"},"modifiers":4,"phase":"tap"}]})"},
      {"latch.route", R"({"text":"aB","latched":8,"host":"mac"})",
       R"({"shortcuts":[{"key":{"char":"a"},"modifiers":8,"phase":"tap"},)"
       R"({"key":{"char":"b"},"modifiers":9,"phase":"tap"}]})"},
  });
}

TEST(JsonApiInput, Actions) {
  run_cases({
      {"actions.default", R"({"slot":"Tap2"})",
       "invalid arguments: argument slot: unknown variant `Tap2`, expected one of `tap2`, "
       "`tap3`, `tap4`, `fingerPen1`, `fingerPen2`, `fingerPen3`, `doubleTap`, `squeeze`, "
       "`lowerButton`, `upperButton`, `eraserEnd`"},
      {"actions.default", R"({"slot":"tap2"})", R"({"qel":"undo","type":"qel"})"},
      {"actions.tap", with_profile(R"(,"fingers":5)"), R"({"type":"none"})"},
      {"actions.tap", with_profile(R"(,"fingers":256)"),
       "invalid arguments: argument fingers: invalid value: integer `256`, expected u8"},
      {"actions.tap", R"({"fingers":2})", "invalid arguments: missing argument profile"},
      {"actions.effective",
       with_profile(R"(,"slot":"tap3")", R"(,"gestures":{"tap3":{"type":"someday","x":1}}})"),
       R"({"type":"someday","x":1})"},
      {"actions.fingerPen", with_profile(R"(,"fingers":0)"), R"({"type":"none"})"},
      {"actions.followsSystem", with_profile("", R"(,"pen":{}})"), "true"},
      {"actions.followsSystem", with_profile("", R"(,"pen":{"followSystem":false}})"), "false"},
      {"actions.pencil", with_profile(R"(,"gesture":"doubleTap","system":"switchEraser")"),
       R"({"type":"eraserSwap"})"},
      {"actions.pencil",
       with_profile(R"(,"gesture":"squeeze","system":"switchEraser")",
                    R"(,"pen":{"followSystem":false,"squeeze":{"type":"text","text":"x"}}})"),
       R"({"action":{"text":"x","type":"text"},"type":"perform"})"},
  });
}

TEST(JsonApiInput, Shortcuts) {
  run_cases({
      {"shortcuts.undo", R"({"host":"windows"})",
       R"({"key":{"char":"z","hid":29},"modifiers":2,"phase":"tap"})"},
      // Arguments a method does not read are ignored.
      {"shortcuts.undo", R"({"host":"mac","handle":7})",
       R"({"key":{"char":"z","hid":29},"modifiers":8,"phase":"tap"})"},
      {"shortcuts.redo", R"({"host":"mac"})",
       R"({"key":{"char":"z","hid":29},"modifiers":9,"phase":"tap"})"},
      {"shortcuts.redo", R"({"host":"windows"})",
       R"({"key":{"char":"y","hid":28},"modifiers":2,"phase":"tap"})"},
      {"shortcuts.redo", R"({"appKey":"C:\\Apps\\Krita.exe","host":"windows"})",
       R"({"key":{"char":"z","hid":29},"modifiers":3,"phase":"tap"})"},
      // The catch-all profile's own redo is ignored; an app's is used.
      {"shortcuts.redo",
       R"({"host":"mac","profile":{"schema":1,"appKey":"*","name":"A","updatedAt":"t",)"
       R"("groups":[],"fallbacks":{"redo":{"key":{"char":"r"},"modifiers":8}}}})",
       R"({"key":{"char":"z","hid":29},"modifiers":9,"phase":"tap"})"},
      {"shortcuts.redo",
       with_profile(R"(,"host":"windows")",
                    R"(,"fallbacks":{"redo":{"key":{"char":"r"},"modifiers":8}}})"),
       R"({"key":{"char":"r"},"modifiers":2,"phase":"tap"})"},
      {"shortcuts.resolve",
       R"({"shortcut":{"key":{"char":"s"},"modifiers":24,)"
       R"("hosts":{"windows":{"key":{"named":"f5"},"modifiers":0}}},"host":"windows"})",
       R"({"key":{"named":"f5"},"modifiers":0,"phase":"tap"})"},
      {"shortcuts.resolve", R"({"shortcut":{"key":{"char":"s"},"modifiers":24},"host":"mac"})",
       R"({"key":{"char":"s"},"modifiers":8,"phase":"tap"})"},
      {"shortcuts.hasHostOverrides",
       R"({"shortcut":{"key":{"char":"z"},"modifiers":0,"hosts":{}}})", "false"},
      {"shortcuts.hasHostOverrides",
       R"({"shortcut":{"key":{"char":"z"},"modifiers":0,"hosts":{"mac":{"key":{"char":"y"},)"
       R"("modifiers":8}}}})",
       "true"},
      {"shortcuts.forHost",
       R"({"shortcut":{"key":{"char":"z"},"modifiers":8,"hosts":{"mac":{"key":{"char":"y"},)"
       R"("modifiers":9}}},"host":"mac"})",
       R"({"key":{"char":"y"},"modifiers":9})"},
      {"shortcuts.forHost",
       R"({"shortcut":{"key":{"char":"z"},"modifiers":8,"hosts":{"mac":{"key":{"char":"y"},)"
       R"("modifiers":9}}},"host":"windows"})",
       R"({"key":{"char":"z"},"modifiers":8})"},
      {"shortcuts.withHostEdit",
       R"({"shortcut":{"key":{"char":"z"},"modifiers":8},)"
       R"("edited":{"key":{"char":"y"},"modifiers":8},"host":"windows"})",
       R"({"key":{"char":"y"},"modifiers":8})"},
      {"shortcuts.isClosing", R"({"hid":26,"modifiers":8,"host":"mac"})", "true"},
      {"shortcuts.isClosing", R"({"character":"q","hid":4,"modifiers":8,"host":"mac"})", "true"},
      {"shortcuts.isClosing", R"({"character":"a","hid":26,"modifiers":8,"host":"mac"})", "false"},
      {"shortcuts.isClosing", R"({"hid":26,"modifiers":8})",
       "invalid arguments: missing argument host"},
      // Found on the layout: posted, no notice; the layout name matters only for a notice.
      {"shortcuts.guard",
       R"({"message":{"key":{"char":"w","hid":26},"modifiers":8,"phase":"tap"},)"
       R"("resolution":{"foundOnLayout":true,"modifiers":8},"host":"mac"})",
       R"({"notice":null,"post":true,"useHid":false})"},
      {"shortcuts.guard",
       R"({"message":{"key":{"char":"w","hid":26},"modifiers":8,"phase":"tap"},)"
       R"("resolution":{"foundOnLayout":false,"fallbackTypes":"q","modifiers":8},)"
       R"("host":"mac","layout":"Greek"})",
       R"({"notice":{"code":"key.unavailable","params":{"char":"w","layout":"Greek"}},)"
       R"("post":false,"useHid":false})"},
      {"shortcuts.guard",
       R"({"message":{"key":{"char":"w","hid":26},"modifiers":8,"phase":"up"},)"
       R"("resolution":{"foundOnLayout":false,"modifiers":8},"host":"mac"})",
       R"({"notice":null,"post":true,"useHid":true})"},
  });
}

TEST(JsonApiInput, LatchStateObject) {
  JsonApi api;
  run_cases(
      api,
      {
          {"latchState.new", "", R"({"handle":1})"},
          {"latchState.state", R"({"handle":1})",
           R"({"active":0,"held":0,"latched":0,"oneShot":false})"},
          {"latchState.toggle", R"({"handle":1,"modifiers":8})", "8"},
          {"latchState.toggle", R"({"handle":1,"modifiers":8})", "0"},
          {"latchState.setLatched", R"({"handle":1,"modifiers":255})", "null"},
          {"latchState.hold", R"({"handle":1,"modifiers":2})", "2"},
          {"latchState.state", R"({"handle":1})",
           R"({"active":31,"held":2,"latched":31,"oneShot":false})"},
          {"latchState.merge", R"({"handle":1,"host":"windows"})", "15"},
          {"latchState.release", R"({"handle":1,"modifiers":2})", "0"},
          {"latchState.setLatched", R"({"handle":1,"modifiers":1})", "null"},
          {"latchState.setOneShot", R"({"handle":1})",
           "invalid arguments: missing argument oneShot"},
          {"latchState.setOneShot", R"({"handle":1,"oneShot":null})",
           "invalid arguments: argument oneShot: invalid type: null, expected a boolean"},
          {"latchState.setOneShot", R"({"handle":1,"oneShot":true})", "null"},
          // Without "phase" a tap, without "capabilities" every capability; the tap uses the
          // one-shot latch up.
          {"latchState.routeKey", R"({"handle":1,"key":{"char":"a"},"host":"mac"})",
           R"({"messages":[{"message":{"key":{"char":"a"},"modifiers":1,"phase":"tap"},)"
           R"("type":"keyShortcut"}],"unsent":""})"},
          {"latchState.routeKey",
           R"({"handle":1,"key":{"named":"escape"},"phase":"down",)"
           R"("host":"mac"})",
           R"({"messages":[{"message":{"key":{"named":"escape"},"modifiers":0,"phase":"down"},)"
           R"("type":"keyShortcut"}],"unsent":""})"},
          {"latchState.keyPacket",
           R"({"handle":1,"packet":{"isDown":true,"hidUsage":4,"modifiers":8},"host":"windows"})",
           R"({"hidUsage":4,"isDown":true,"modifiers":2})"},
          {"latchState.routeText", R"({"handle":1,"text":"ok","host":"mac"})",
           R"({"messages":[{"message":{"replaceBefore":0,"text":"ok"},"type":"text"}],)"
           R"("unsent":""})"},
          // The key and the packet left down come back as ups, without modifiers.
          {"latchState.releaseAll", R"({"handle":1})",
           R"({"keyPackets":[{"hidUsage":4,"isDown":false,"modifiers":0}],)"
           R"("keyShortcuts":[{"key":{"named":"escape"},"modifiers":0,"phase":"up"}]})"},
          {"latchState.releaseAll", R"({"handle":1})", R"({"keyPackets":[],"keyShortcuts":[]})"},
          {"latchState.state", R"({"handle":1})",
           R"({"active":0,"held":0,"latched":0,"oneShot":true})"},
      });
}

TEST(JsonApiInput, GestureObjects) {
  JsonApi api;
  run_cases(
      api,
      {
          {"twoFingerTracker.new", "", R"({"handle":1})"},
          {"twoFingerTracker.end", R"({"handle":1})", "null"},
          {"twoFingerTracker.isActive", R"({"handle":1})", "false"},
          // "contacts" is read before the handle.
          {"twoFingerTracker.touches", "", "invalid arguments: missing argument contacts"},
          {"twoFingerTracker.touches", R"({"contacts":[0,0,1],"handle":99})",
           "invalid arguments: argument contacts: invalid length 3, expected an array of length 4"},
          {"twoFingerTracker.touches",
           R"({"contacts":[0.25,0.5,0.75,0.5],"handle":1,"width":400,"height":300})",
           R"({"contacts":[0.25,0.5,0.75,0.5],"dx":0,"dy":0,"kind":"twoFinger","phase":"began",)"
           R"("rotation":0,"scale":0,"x":0.5,"y":0.5})"},
          {"twoFingerTracker.touches",
           R"({"contacts":[0.25,0.5,0.75,0.5],"handle":1,"width":400,"height":300})", "null"},
          {"twoFingerTracker.isActive", R"({"handle":1})", "true"},
          {"twoFingerTracker.cancel", R"({"handle":1})",
           R"({"kind":"twoFinger","phase":"cancelled"})"},
          {"twoFingerTracker.end", R"({"handle":1})", "null"},

          {"twoFingerRouter.new", "", R"({"handle":2})"},
          {"twoFingerRouter.finish", R"({"handle":2})", "[]"},
          // Without "host" a Mac, without "panScale" 1; an unknown delivery routes natively.
          {"twoFingerRouter.handle",
           R"({"handle":2,"message":{"kind":"twoFinger","phase":"began","scale":0.5,"dx":1,"dy":-2},)"
           R"("delivery":"telepathy"})",
           R"([{"gestureBegin":"zoom"},{"magnify":0.0,"phase":"began"},)"
           R"({"magnify":0.5,"phase":"changed"},{"phase":"began","scroll":[1.0,-2.0]}])"},
          {"twoFingerRouter.finish", R"({"handle":2,"phase":"ended"})",
           R"([{"magnify":0.0,"phase":"ended"},{"gestureEnd":"zoom"},{"phase":"ended","scroll":[0.0,0.0]}])"},
          {"twoFingerRouter.handle",
           R"({"handle":2,"message":{"kind":"twoFinger","phase":"changed","scale":1.0},)"
           R"("delivery":"shortcuts","host":"windows"})",
           R"([{"fallbackUnavailable":"zoom"},{"phase":"began","zoomScroll":300.0}])"},

          {"fallbackAccumulator.new", "", R"({"handle":3})"},
          {"fallbackAccumulator.feedDeltas", R"({"handle":3})", R"({"rotate":0,"zoom":0})"},
          {"fallbackAccumulator.feedDeltas", R"({"handle":3,"scale":0.6,"rotation":-31})",
           R"({"rotate":-2,"zoom":2})"},
          {"fallbackAccumulator.reset", R"({"handle":3})", "null"},
          {"fallbackAccumulator.feed",
           R"({"handle":3,"message":{"kind":"twoFinger","phase":"changed","scale":0.3},)"
           R"("fallbacks":{"zoomIn":{"key":{"char":"="},"modifiers":8}},"host":"windows"})",
           R"({"counts":{"rotate":0,"zoom":1},)"
           R"("steps":[{"key":{"char":"="},"modifiers":2,"phase":"tap"}],"unavailable":[]})"},
          {"fallbackAccumulator.feed", R"({"handle":3,"message":{"kind":"twoFinger"}})",
           "invalid arguments: missing argument host"},
      });
}

// Handles: numbered from 1 and never reused, of one kind each, released by number.
TEST(JsonApiInput, HandleTable) {
  JsonApi api;
  run_cases(
      api,
      {
          {"latchState.new", "", R"({"handle":1})"},
          {"twoFingerTracker.new", "", R"({"handle":2})"},
          // A handle of another kind names nothing for this method, and the object stays usable.
          {"twoFingerTracker.isActive", R"({"handle":1})", "unknown handle: 1"},
          {"fallbackAccumulator.reset", R"({"handle":2})", "unknown handle: 2"},
          {"latchState.toggle", R"({"handle":1,"modifiers":4})", "4"},
          {"twoFingerTracker.isActive", R"({"handle":2})", "false"},
          // The handle is fetched before the other arguments are read.
          {"latchState.hold", R"({"handle":2,"modifiers":"x"})", "unknown handle: 2"},
          {"handle.release", R"({"handle":2})", "true"},
          {"twoFingerTracker.isActive", R"({"handle":2})", "unknown handle: 2"},
          {"handle.release", R"({"handle":2})", "false"},
          {"handle.release", R"({"handle":0})", "false"},
          {"handle.release", R"({"handle":18446744073709551615})", "false"},
          {"twoFingerRouter.new", "", R"({"handle":3})"},
          {"latchState.state", R"({"handle":1})",
           R"({"active":4,"held":0,"latched":4,"oneShot":false})"},
      });
  EXPECT_EQ(api.live_objects(), 2u);
  run_cases(api, {
                     {"handle.release", R"({"handle":1})", "true"},
                     {"handle.release", R"({"handle":3})", "true"},
                     {"fallbackAccumulator.new", "", R"({"handle":4})"},
                 });
  EXPECT_EQ(api.live_objects(), 1u);
}

}  // namespace
}  // namespace qel::json_api
