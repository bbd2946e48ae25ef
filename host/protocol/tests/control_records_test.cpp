/*
 * Tests reading and writing of the control records through the read, failure and text helpers.
 * Good JSON must read to the expected values, refused JSON must give an exact error text, and
 * written records must read back equal. ClientSettings cases are built by settingsWith, which
 * places a curve and an optional zoomModifiers member around fixed smoothing and cursor members.
 * That way each case varies only the part under test.
 */
#include "protocol/ControlRecords.hpp"

#include <gtest/gtest.h>

#include "RecordTestSupport.hpp"

namespace qel::host::protocol {
namespace {

using protocol::failure;
using protocol::read;
using protocol::text;

// zoom is pasted in with its own leading comma, so an empty string leaves zoomModifiers out
// entirely. settingsWith(kCurve, "") is the missing-field case below.
std::string settingsWith(std::string_view curve, std::string_view zoom) {
  return std::string(R"({"pressureCurve":)") + std::string(curve) +
         R"(,"pressureSmoothing":0.25,"hideCursorWhileDrawing":true)" + std::string(zoom) + "}";
}
// A small two-point curve that reads, so failures in other members are not masked by the curve.
constexpr std::string_view kCurve = R"({"points":[{"x":0,"y":0},{"x":1,"y":1}]})";

TEST(ClientSettings, ModifiersReadAsTheirBits) {
  // 15 sets the four low bits, and the loop checks that each of the four modifiers is seen.
  const auto all = read<ClientSettings>(settingsWith(kCurve, R"(,"zoomModifiers":15)"));
  ASSERT_TRUE(all) << all.error().text();
  for (auto bit : {Modifiers::shift, Modifiers::control, Modifiers::option, Modifiers::command})
    EXPECT_TRUE(all->zoomModifiers.contains(bit));
  const auto none = read<ClientSettings>(settingsWith(kCurve, R"(,"zoomModifiers":0)"));
  ASSERT_TRUE(none);
  // 0 reads as an empty set, and the other members of the same text still read as written.
  EXPECT_EQ(none->zoomModifiers.rawValue, 0);
  EXPECT_EQ(none->pressureSmoothing, 0.25);
  EXPECT_TRUE(none->hideCursorWhileDrawing);
}

TEST(ClientSettings, RefusedForms) {
  struct Case {
    std::string json;
    std::string error;
  };
  // Each case breaks exactly one thing: modifiers too large or negative, a curve without points, a
  // point without y, or a y of the wrong type. The whole error text must match.
  const Case cases[] = {
      {settingsWith(kCurve, ""), "missing field `zoomModifiers`"},
      {settingsWith(kCurve, R"(,"zoomModifiers":256)"), "modifiers 256 out of range"},
      {settingsWith(kCurve, R"(,"zoomModifiers":-1)"), "modifiers -1 out of range"},
      {settingsWith(R"({"curve":[]})", R"(,"zoomModifiers":4)"), "missing field `points`"},
      {settingsWith(R"({"points":[{"x":0}]})", R"(,"zoomModifiers":4)"), "missing field `y`"},
      {settingsWith(R"({"points":[{"x":0,"y":"1"}]})", R"(,"zoomModifiers":4)"),
       "invalid type: string \"1\", expected f64"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(failure<ClientSettings>(c.json), c.error) << c.json;
}

TEST(ClientSettings, CurveWithTooManyPointsIsRefused) {
  // Builds a curve of n identical points with commas only between them.
  auto curveOf = [](std::size_t n) {
    std::string points = R"({"points":[)";
    for (std::size_t i = 0; i < n; ++i)
      points += std::string(i ? "," : "") + R"({"x":0.5,"y":0.5})";
    return points + "]}";
  };
  // 256 points read and 257 are refused, which pins the limit at exactly 256.
  EXPECT_TRUE(read<ClientSettings>(settingsWith(curveOf(256), R"(,"zoomModifiers":4)")));
  EXPECT_EQ(failure<ClientSettings>(settingsWith(curveOf(257), R"(,"zoomModifiers":4)")),
            "points: 257 points, at most 256");
}

TEST(ShortcutMessage, TapIsRequiredWhateverItsValue) {
  // A false tap still reads; only a missing tap is refused. This shows tap is required rather than
  // defaulted.
  const auto notTap =
      read<ShortcutMessage>(R"({"combo":{"hidUsage":29,"modifiers":8},"tap":false})");
  ASSERT_TRUE(notTap);
  EXPECT_EQ(*notTap, (ShortcutMessage{KeyCombo{29, Modifiers{8}}, false}));
  EXPECT_EQ(failure<ShortcutMessage>(R"({"combo":{"hidUsage":29,"modifiers":8}})"),
            "missing field `tap`");
  EXPECT_EQ(failure<ShortcutMessage>(R"({"tap":true})"), "missing field `combo`");
  // hidUsage is a u16: 65536 is one past its range and -1 is below it.
  EXPECT_EQ(failure<ShortcutMessage>(R"({"combo":{"hidUsage":65536,"modifiers":0},"tap":true})"),
            "invalid value: integer `65536`, expected u16");
  EXPECT_EQ(failure<ShortcutMessage>(R"({"combo":{"hidUsage":-1,"modifiers":0},"tap":true})"),
            "invalid value: integer `-1`, expected u16");
}

TEST(ScreenInfoMessage, SidesMustBeSaneSizes) {
  // Fractional sides are allowed; 16384.5 is just over the top of 0 to 16384 and -1 is just under
  // the bottom.
  EXPECT_EQ(read<ScreenInfoMessage>(R"({"pointsWide":1366,"pointsHigh":1024.5})"),
            (ScreenInfoMessage{1366, 1024.5}));
  EXPECT_EQ(failure<ScreenInfoMessage>(R"({"pointsWide":-1,"pointsHigh":1024})"),
            "pointsWide -1 out of range (0 to 16384)");
  EXPECT_EQ(failure<ScreenInfoMessage>(R"({"pointsWide":1366,"pointsHigh":16384.5})"),
            "pointsHigh 16384.5 out of range (0 to 16384)");
  EXPECT_EQ(failure<ScreenInfoMessage>(R"({"pointsWide":1366})"), "missing field `pointsHigh`");
}

TEST(SelectDisplayMessage, ModesAndPixelSizes) {
  const auto virtualOnly = read<SelectDisplayMessage>(R"({"mode":"virtualExtend"})");
  ASSERT_TRUE(virtualOnly);
  // With only the mode given, every optional member stays none.
  EXPECT_EQ(*virtualOnly,
            (SelectDisplayMessage{SelectDisplayMessage::Mode::virtualExtend, std::nullopt,
                                  std::nullopt, std::nullopt, std::nullopt}));
  // 4294967295, the largest u32, still reads as a displayID.
  EXPECT_EQ(read<SelectDisplayMessage>(R"({"mode":"mirror","displayID":4294967295})")->displayID,
            4294967295u);
  EXPECT_EQ(read<SelectDisplayMessage>(
                R"({"mode":"virtualExtend","pixelsWide":16384,"pixelsHigh":1,"hiDPI":false})")
                ->pixelsWide,
            16384);

  struct Case {
    std::string json;
    std::string error;
  };
  // Modes match only as exact, case-sensitive strings. Pixel sides must be whole numbers in 1 to
  // 16384. 4294967297 would truncate to 1 as a u32, but it is reported whole, so the range check
  // sees the full value.
  const Case cases[] = {
      {R"({"mode":"extend"})", "unknown variant `extend`, expected `mirror` or `virtualExtend`"},
      {R"({"mode":"Mirror"})", "unknown variant `Mirror`, expected `mirror` or `virtualExtend`"},
      {R"({"mode":{"mirror":null}})", "invalid type: map, expected a string"},
      {R"({"displayID":1})", "missing field `mode`"},
      {R"({"mode":"virtualExtend","pixelsWide":0})", "pixelsWide 0 out of range (1 to 16384)"},
      {R"({"mode":"virtualExtend","pixelsHigh":16385})",
       "pixelsHigh 16385 out of range (1 to 16384)"},
      {R"({"mode":"virtualExtend","pixelsWide":-2732})",
       "pixelsWide -2732 out of range (1 to 16384)"},
      {R"({"mode":"virtualExtend","pixelsWide":4294967297})",
       "pixelsWide 4294967297 out of range (1 to 16384)"},
      {R"({"mode":"virtualExtend","pixelsWide":2732.5})",
       "invalid type: floating point `2732.5`, expected i64"},
      {R"({"mode":"mirror","displayID":-1})", "invalid value: integer `-1`, expected u32"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(failure<SelectDisplayMessage>(c.json), c.error) << c.json;
}

TEST(SelectSourceMessage, KindAloneAndTheClosedSetOfKinds) {
  const auto display = read<SelectSourceMessage>(R"({"kind":"display"})");
  ASSERT_TRUE(display);
  SelectSourceMessage expected;
  expected.kind = SelectSourceMessage::Kind::display;
  EXPECT_EQ(*display, expected);
  // The error names the closed set of kinds in this order.
  EXPECT_EQ(failure<SelectSourceMessage>(R"({"kind":"area"})"),
            "unknown variant `area`, expected one of `fullDisplay`, `display`, `app`, `window`, "
            "`region`");
  // 2147483648, one past the largest signed 32-bit value, is refused as a pid.
  EXPECT_EQ(failure<SelectSourceMessage>(R"({"kind":"app","pid":2147483648})"),
            "pid 2147483648 out of range");

  SelectSourceMessage region;
  region.kind = SelectSourceMessage::Kind::region;
  region.displayID = 2;
  region.x = 0.25;
  region.y = 0;
  region.w = 0.5;
  region.h = 1;
  // Members are written in the record's order and whole numbers have no decimal point. Reading
  // that text back gives the same region.
  EXPECT_EQ(text(region), R"({"kind":"region","displayID":2,"x":0.25,"y":0,"w":0.5,"h":1})");
  EXPECT_EQ(read<SelectSourceMessage>(text(region)), region);
}

TEST(SmallRecords, ReadAndWrite) {
  EXPECT_EQ(read<FitToScreenMessage>(R"({"enabled":true})"), FitToScreenMessage{true});
  EXPECT_EQ(failure<FitToScreenMessage>("{}"), "missing field `enabled`");
  EXPECT_EQ(text(FitToScreenMessage{false}), R"({"enabled":false})");
  // An unknown member such as x is ignored, but a null bundleID is a type error rather than an
  // absent one.
  EXPECT_EQ(read<ActivateAppMessage>(R"({"bundleID":"org.kde.krita","x":1})"),
            ActivateAppMessage{"org.kde.krita"});
  EXPECT_EQ(failure<ActivateAppMessage>(R"({"bundleID":null})"),
            "invalid type: null, expected a string");
}

TEST(SourceCatalogMessage, EmptyListsOptionalMembersAndBase64) {
  SourceCatalogMessage catalog;
  catalog.apps = {{412, "Krita", std::nullopt, std::nullopt}};
  // Empty lists are still written, while an app's none-valued optional members are left out.
  EXPECT_EQ(text(catalog), R"({"displays":[],"apps":[{"pid":412,"name":"Krita"}],"windows":[]})");

  catalog.apps[0].bundleID = "org.kde.krita";
  catalog.apps[0].iconPNG = ByteString{{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}};
  catalog.windows = {{77, 412, "Sketch", "Krita", std::nullopt, ByteString{{0xFF, 0xD8}}, "1"}};
  catalog.displays = {{1, "Screen", 1920, 1080, 1920, 1080, true, false}};
  const std::string written = text(catalog);
  // The icon bytes are written as base64 text and read back to the same bytes.
  EXPECT_NE(written.find(R"("iconPNG":"iVBORw0KGgo=")"), std::string::npos) << written;
  EXPECT_EQ(read<SourceCatalogMessage>(written), catalog);
  // A copied App hashes the same as the original.
  EXPECT_EQ(std::hash<SourceCatalogMessage::App>{}(catalog.apps[0]),
            std::hash<SourceCatalogMessage::App>{}(SourceCatalogMessage::App(catalog.apps[0])));
}

TEST(ClientSettings, WritingRoundTrips) {
  ClientSettings settings;
  // Points are written in the given order, not sorted.
  settings.pressureCurve.points = {{1, 1}, {0, 0.1}, {0.5, 0.8}};
  settings.pressureSmoothing = 0.5;
  // command | shift writes as the raw value 9.
  settings.zoomModifiers = Modifiers{Modifiers::command | Modifiers::shift};
  EXPECT_EQ(text(settings),
            R"({"pressureCurve":{"points":[{"x":1,"y":1},{"x":0,"y":0.1},{"x":0.5,"y":0.8}]},)"
            R"("pressureSmoothing":0.5,"hideCursorWhileDrawing":false,"zoomModifiers":9})");
  EXPECT_EQ(read<ClientSettings>(text(settings)), settings);
}

}  // namespace
}  // namespace qel::host::protocol
