// Window tests: a Qt application on the offscreen platform, with the fonts and style every run of
// the tests shares, and pictures of widgets written as PNG files into the build folder
// (build/snapshots/<test suite>/<name>-<look>.png) for a person to look at. Pictures are never
// compared pixel by pixel: tests assert on the widgets' state, and people judge the pictures.
//
//   class NoticeViewTest : public testing::WidgetTest {};
//   TEST_F(NoticeViewTest, ShowsTheMessage) {
//     NoticeView view(model);
//     for (const auto& look : testing::kEveryLook)
//       snapshot(view, "error", look);
//   }
//
// Each test of a binary runs in a process of its own (gtest_discover_tests), and the application
// lives for that process.
#pragma once

#include <QImage>
#include <QSize>
#include <array>
#include <filesystem>
#include <string_view>

#include <gtest/gtest.h>

#include "widgets/Look.hpp"

class QWidget;

namespace qel::host::testing {

// The looks every window is pictured in: light, dark, right to left, and large text.
inline const std::array<widgets::Look, 4> kEveryLook{widgets::Look{}, widgets::Look{.dark = true},
                                                     widgets::Look{.rightToLeft = true},
                                                     widgets::Look{.largeText = true}};

// What is behind a widget in its picture: nothing (transparent), or a made-up desktop with a few
// windows on it, for the see-through overlays and panels.
enum class Backdrop { none, desktop };

class WidgetTest : public ::testing::Test {
 public:
  // The application: offscreen, the Fusion style, DejaVu Sans at the body size, left to right.
  // Made on first use and kept for the process.
  static void ensureApplication();

 protected:
  // Before the members of a derived fixture, which may be widgets.
  WidgetTest() { ensureApplication(); }

  // Applies `look` to the widget (a window), lays it out at its current size, renders it over
  // `backdrop` and writes the picture. Returns the file written.
  std::filesystem::path snapshot(QWidget& widget, std::string_view name,
                                 const widgets::Look& look = {},
                                 Backdrop backdrop = Backdrop::none);
  // Runs the events that are waiting (layouts, deferred deletes, posted updates).
  static void processEvents();
};

// The made-up desktop behind see-through pictures.
QImage sampleDesktop(QSize size);

// The folder the pictures of this build go to.
std::filesystem::path snapshotFolder();

}  // namespace qel::host::testing
