/*
 * Turns the server's published state into the values the menu window shows. These are the kind of
 * source being streamed and its description, each hot key as the user reads it, and the names of
 * the displays in published order.
 */
#include "ui/MenuBarServer.hpp"

#include "sources/RecordedShortcuts.hpp"

namespace qel::host::ui {
namespace {

StreamedKind streamedKind(const video::CaptureSource& source) {
  // Checked in the order window, app, region; any other source, including the main display, counts
  // as a display.
  if (source.as<video::CaptureSource::Window>())
    return StreamedKind::window;
  if (source.as<video::CaptureSource::App>())
    return StreamedKind::app;
  if (source.as<video::CaptureSource::Region>())
    return StreamedKind::area;
  return StreamedKind::display;
}

}  // namespace

MenuBarState menuBarState(const server::PublishedState& published) {
  MenuBarState state{
      .streamedKind = streamedKind(published.activeSource),
      .streamedDescription = published.activeSource.description(),
      .shortcuts = {},
      .displayNames = {},
  };
  for (const auto& [action, shortcut] : published.hotKeys)
    state.shortcuts.emplace(action, sources::displayString(shortcut));
  for (const auto& display : published.displays)
    state.displayNames.push_back(display.name);
  return state;
}

}  // namespace qel::host::ui
