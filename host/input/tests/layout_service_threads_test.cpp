// The layout service read from other queues while the main thread follows layout changes: every
// answer comes whole from one layout. Run under ThreadSanitizer by `scripts/test --tsan`.
#include "input/LayoutService.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "doubles/platform/SimKeyboardLayouts.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"

namespace qel::host::input {
namespace {

platform::LayerTexts layout(const char* a, const char* q) {
  platform::LayerTexts texts;
  texts[0][0] = a;   // the A position
  texts[0][12] = q;  // the Q position
  return texts;
}

TEST(LayoutServiceThreads, ReadersSeeOneLayoutAtATime) {
  doubles::SimKeyboardLayouts layouts;
  layouts.addLayout({"xkb:us", "English (US)", true}, layout("a", "q"));
  layouts.addLayout({"xkb:fr", "French", true}, layout("q", "a"));
  layouts.setCurrent("xkb:us");
  layouts.setCurrentAsciiCapable("xkb:us");
  doubles::RecordingLogSink logs;
  LayoutService service(layouts, logs);
  service.start();

  std::atomic<bool> done{false};
  std::atomic<int> mixed{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r) {
    readers.emplace_back([&] {
      while (!done.load()) {
        const auto key = service.keyFor("a", 0);
        if (!key || (key->keyCode != 0 && key->keyCode != 12))
          ++mixed;
        if (const auto info = service.currentInfo()) {
          const bool us = info->id == "xkb:us" && info->labels.at("4")[0] == "a";
          const bool fr = info->id == "xkb:fr" && info->labels.at("4")[0] == "q";
          if (!us && !fr)
            ++mixed;
        }
      }
    });
  }
  for (int i = 0; i < 500; ++i) {
    const char* id = i % 2 == 0 ? "xkb:fr" : "xkb:us";
    layouts.setCurrent(id);
    layouts.setCurrentAsciiCapable(id);
    layouts.fireChange();
  }
  done = true;
  for (auto& reader : readers)
    reader.join();
  EXPECT_EQ(mixed.load(), 0);
  EXPECT_EQ(service.current()->sourceID, "xkb:us");
}

}  // namespace
}  // namespace qel::host::input
