// What the injector tests share: an injection queue on a fake clock, a recording event sink, and
// a layout service on the real US layout (compiled without a display), plus a compact text form
// of events for tables of expected sequences.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <QString>

#include <qel/profile.hpp>
#include <qel/wire.hpp>

#include "doubles/platform/RecordingEventSink.hpp"
#include "doubles/platform/SimKeyboardLayouts.hpp"
#include "doubles/platform/TestLoop.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"
#include "input/LayoutService.hpp"
#include "platform/linux/x11/XkbLayouts.hpp"

namespace qel::host::testing {

struct InjectionWorld {
  InjectionWorld() {
    linux_x11::XkbLayouts xkb;
    for (const char* id : {"xkb:us", "xkb:fr"}) {
      if (const auto info = xkb.find(id))
        layouts.addLayout(*info, xkb.translate(id));
    }
    layouts.setCurrent("xkb:us");
    layouts.setCurrentAsciiCapable("xkb:us");
    layout.start();
  }

  doubles::TestLoop loop;
  runtime::SerialQueue& inject = loop.makeQueue("qelhost.inject");
  doubles::RecordingEventSink sink{loop.clock()};
  doubles::SimKeyboardLayouts layouts;
  doubles::RecordingLogSink logs;
  input::LayoutService layout{layouts, logs};
};

// The first message of a two-finger pan at (x, y), and a profile that pans with the middle button.
inline wire::GestureMessage panBegan(double dx, double x, double y) {
  wire::GestureMessage pan;
  pan.kind = wire::GestureKind::TwoFinger;
  pan.phase = wire::GesturePhase::Began;
  pan.scale = 1;
  pan.rotation = 0;
  pan.dx = dx;
  pan.dy = 0;
  pan.x = x;
  pan.y = y;
  return pan;
}

inline profile::Profile middleDragProfile() {
  profile::Profile profile;
  profile.gestures = profile::ProfileGestures{};
  profile.gestures->pan = "middleDrag";
  return profile;
}

inline std::string hex(std::uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
  return text;
}

// Key events as "down 55 100000" (key code, flags in hex), Unicode text as "down 'é'", an
// auto-repeat with " repeat" after it; other events by their type number.
inline std::string describeKey(const platform::SyntheticEvent& event) {
  using platform::EventType;
  std::string text = event.type == EventType::KeyDown ? "down"
                     : event.type == EventType::KeyUp
                         ? "up"
                         : "type " + std::to_string(static_cast<int>(event.type));
  if (!event.unicode.empty()) {
    const QString unicode =
        QString::fromUtf16(event.unicode.data(), static_cast<qsizetype>(event.unicode.size()));
    text += " '" + unicode.toStdString() + "'";
  } else {
    text += " " + std::to_string(event.keyCode) + " " + hex(event.flags);
  }
  if (event.ints.get(platform::field::kKeyboardAutorepeat) == 1)
    text += " repeat";
  return text;
}

inline std::vector<std::string> describeKeys(const std::vector<platform::SyntheticEvent>& events) {
  std::vector<std::string> out;
  for (const auto& event : events)
    out.push_back(describeKey(event));
  return out;
}

}  // namespace qel::host::testing
