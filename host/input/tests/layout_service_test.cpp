/*
 * Checks LayoutService against simulated platform layouts and a recording log sink. The fixture
 * registers four layouts, makes the US one both current and ASCII-capable, and writes the onChange
 * and didChange callbacks into events, so the tests can check their order. The service does
 * nothing before start(); after it, each platform change refreshes the maps, caches one
 * translation per layout id, calls onChange with the layout information and then notifies
 * observers. keyFor tries the current map first and then the ASCII-capable one.
 */
#include "input/LayoutService.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doubles/platform/SimKeyboardLayouts.hpp"
#include "doubles/runtime/RecordingLogSink.hpp"

namespace qel::host::input {
namespace {

using Layer = KeyboardLayoutMap::Layer;
using Lookup = KeyboardLayoutMap::KeyLookup;
using platform::LayerTexts;
using runtime::LogRecord;

constexpr std::uint8_t kCommand = 8;

// Q W E R T Y positions 12 13 14 15 17 16, then a few more keys.
LayerTexts latin(const std::string& row, std::vector<std::pair<std::uint16_t, std::string>> more) {
  // The row letters go to the top-row positions on layer 0, with their ASCII upper case on layer
  // 1; the extra keys go on layer 0 only.
  LayerTexts texts;
  const std::uint16_t positions[] = {12, 13, 14, 15, 17, 16};
  for (std::size_t i = 0; i < row.size(); ++i) {
    texts[0][positions[i]] = std::string(1, row[i]);
    texts[1][positions[i]] = std::string(1, static_cast<char>(row[i] - 'a' + 'A'));
  }
  for (auto& [code, text] : more)
    texts[0][code] = std::move(text);
  return texts;
}

LayerTexts cyrillic() {
  LayerTexts texts;
  texts[0][0] = "ф";
  texts[1][0] = "Ф";
  texts[4][8] = "c";  // the command layer types Latin
  return texts;
}

class LayoutServiceTest : public ::testing::Test {
 protected:
  LayoutServiceTest() {
    layouts.addLayout({"xkb:us", "English (US)", true}, latin("qwerty", {{0, "a"}}));
    layouts.addLayout({"xkb:fr", "French", true}, latin("azerty", {{0, "q"}, {19, "é"}}));
    layouts.addLayout({"xkb:ru", "Russian", false}, cyrillic());
    // A layout with no key texts at all, used to check that it gives way to the ASCII-capable one.
    layouts.addLayout({"xkb:empty", "No keys", true}, std::nullopt);
    layouts.setCurrent("xkb:us");
    layouts.setCurrentAsciiCapable("xkb:us");
    // The subscription is held in a member so that observers keep being told until a test resets
    // it.
    service.onChange = [this](const wire::LayoutInfoMessage& info) {
      events.push_back("onChange " + info.id);
    };
    didChange = service.observeDidChange([this] { events.push_back("didChange"); });
  }

  // Every record must come from the layout category at Info level; only the messages are returned
  // for comparison.
  std::vector<std::string> logLines() const {
    std::vector<std::string> lines;
    for (const LogRecord& record : logs.records()) {
      EXPECT_EQ(record.subsystem, "com.vosk.qelhost");
      EXPECT_EQ(record.category, "layout");
      EXPECT_EQ(record.level, runtime::LogLevel::Info);
      lines.push_back(record.message);
    }
    return lines;
  }

  doubles::SimKeyboardLayouts layouts;
  doubles::RecordingLogSink logs;
  // The service refers to layouts and logs, so it must be declared after them and is therefore
  // built after them.
  LayoutService service{layouts, logs};
  base::Subscription didChange;
  std::vector<std::string> events;
};

// Before start there is no map, no lookup and no information, and platform changes are ignored.
TEST_F(LayoutServiceTest, NothingBeforeStart) {
  EXPECT_EQ(service.current(), nullptr);
  EXPECT_EQ(service.keyFor("a", 0), std::nullopt);
  EXPECT_EQ(service.currentInfo(), std::nullopt);
  layouts.fireChange();
  EXPECT_TRUE(events.empty()) << "not following changes before start";
}

// The second start() does nothing: there is still a single log line, and the first refresh tells
// no one.
TEST_F(LayoutServiceTest, StartRefreshesOnceQuietlyAndOnlyOnce) {
  service.start();
  service.start();
  EXPECT_EQ(service.current()->sourceID, "xkb:us");
  EXPECT_EQ(service.keyFor("a", 0), (Lookup{0, 0, Layer::Plain}));
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(logLines(), std::vector<std::string>{"layout: xkb:us (ASCII: xkb:us)"});
}

// onChange receives the information before observers are notified. The short name is the AZERTY
// family, and usage "20" (key code 12, the Q position) is labelled a/A. After the reset only
// onChange is recorded.
TEST_F(LayoutServiceTest, ChangeRefreshesThenCallsOnChangeThenNotifies) {
  service.start();
  layouts.setCurrent("xkb:fr");
  layouts.setCurrentAsciiCapable("xkb:fr");
  layouts.fireChange();
  EXPECT_EQ(events, (std::vector<std::string>{"onChange xkb:fr", "didChange"}));
  EXPECT_EQ(service.keyFor("é", 0), (Lookup{19, 0, Layer::Plain}));
  EXPECT_EQ(service.keyFor("a", 0), (Lookup{12, 0, Layer::Plain}));

  const auto info = service.currentInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->id, "xkb:fr");
  EXPECT_EQ(info->name, "French");
  EXPECT_EQ(info->short_name, "AZERTY");
  EXPECT_EQ(info->locale, std::nullopt);
  EXPECT_EQ(info->labels.at("20"), (std::vector<std::string>{"a", "A"}));  // the Q position

  didChange.reset();
  layouts.setCurrent("xkb:us");
  layouts.fireChange();
  EXPECT_EQ(events.back(), "onChange xkb:us") << "an ended subscription is not told";
}

// Going back and forth between two layouts translates each of them once; later visits use the
// cache.
TEST_F(LayoutServiceTest, EachLayoutIsTranslatedOnce) {
  service.start();
  for (const char* id : {"xkb:fr", "xkb:us", "xkb:fr", "xkb:us"}) {
    layouts.setCurrent(id);
    layouts.fireChange();
  }
  EXPECT_EQ(layouts.translateCount("xkb:us"), 1);
  EXPECT_EQ(layouts.translateCount("xkb:fr"), 1);
}

// "ф" and "Ф" come from the Russian map, and "a" and "y" from the US fallback; "€" is in neither.
// The Russian top row names no family, so short_name stays empty.
TEST_F(LayoutServiceTest, NonAsciiLayoutFallsBackToTheAsciiCapableOne) {
  layouts.setCurrent("xkb:ru");
  service.start();
  EXPECT_EQ(service.keyFor("ф", 0), (Lookup{0, 0, Layer::Plain}));
  EXPECT_EQ(service.keyFor("Ф", 0), (Lookup{0, 1, Layer::Shift}));
  EXPECT_EQ(service.keyFor("c", kCommand), (Lookup{8, kCommand, Layer::Command}));
  EXPECT_EQ(service.keyFor("a", 0), (Lookup{0, 0, Layer::Plain})) << "from the US map";
  EXPECT_EQ(service.keyFor("y", 0), (Lookup{16, 0, Layer::Plain}));
  EXPECT_EQ(service.keyFor("€", 0), std::nullopt);
  EXPECT_EQ(service.currentInfo()->short_name, std::nullopt);
  EXPECT_EQ(logLines(), std::vector<std::string>{"layout: xkb:ru (ASCII: xkb:us)"});
}

// When current and ASCII-capable are the same map, a miss in the first is not looked up again.
TEST_F(LayoutServiceTest, SameLayoutIsNotSearchedTwice) {
  service.start();
  // Both maps are the US one: a miss stays a miss, whichever way it is looked at.
  EXPECT_EQ(service.current(), service.asciiCapable());
  EXPECT_EQ(service.keyFor("é", 0), std::nullopt);
}

// When the platform reports no layout, both maps become null. No information means no onChange
// call, but didChange still fires and the log says "none".
TEST_F(LayoutServiceTest, LayoutWithoutKeysGivesWayToTheAsciiCapableOne) {
  layouts.setCurrent("xkb:empty");
  service.start();
  EXPECT_EQ(service.current()->sourceID, "xkb:us");
  layouts.setCurrent(std::nullopt);
  layouts.setCurrentAsciiCapable(std::nullopt);
  layouts.fireChange();
  EXPECT_EQ(service.current(), nullptr);
  EXPECT_EQ(service.asciiCapable(), nullptr);
  EXPECT_EQ(service.keyFor("a", 0), std::nullopt);
  EXPECT_EQ(service.currentInfo(), std::nullopt);
  EXPECT_EQ(events, std::vector<std::string>{"didChange"}) << "no information, no onChange";
  EXPECT_EQ(logLines(), (std::vector<std::string>{"layout: xkb:us (ASCII: xkb:us)",
                                                  "layout: none (ASCII: none)"}));
}

// forceLayout replaces the ASCII-capable map only with an ASCII-capable layout, ignores an unknown
// id and tells no one. Its map is not cached: the next real change to fr translates it a second
// time.
TEST_F(LayoutServiceTest, ForceLayoutQuietlyAndOutsideTheCache) {
  service.start();
  service.forceLayout("xkb:fr");
  EXPECT_EQ(service.current()->sourceID, "xkb:fr");
  EXPECT_EQ(service.asciiCapable()->sourceID, "xkb:fr");
  service.forceLayout("xkb:ru");
  EXPECT_EQ(service.current()->sourceID, "xkb:ru");
  EXPECT_EQ(service.asciiCapable()->sourceID, "xkb:fr") << "kept: ru is not ASCII-capable";
  service.forceLayout("xkb:nowhere");
  EXPECT_EQ(service.current()->sourceID, "xkb:ru");
  EXPECT_TRUE(events.empty());

  layouts.setCurrent("xkb:fr");
  layouts.fireChange();
  EXPECT_EQ(layouts.translateCount("xkb:fr"), 2) << "the forced map was not cached";
}

// A map already handed out keeps its old contents after the service switches to another layout.
TEST_F(LayoutServiceTest, MapsHandedOutStayAsTheyWere) {
  service.start();
  const auto before = service.current();
  layouts.setCurrent("xkb:fr");
  layouts.fireChange();
  EXPECT_EQ(before->sourceID, "xkb:us");
  EXPECT_EQ(service.current()->sourceID, "xkb:fr");
}

}  // namespace
}  // namespace qel::host::input
