// The content rectangle of the stream as the main thread keeps it: read again after every start
// of a stream and every tick of the window watch, handed on to the input path, and turned into
// the pan scale that the injector applies between input items.
#pragma once

#include <functional>
#include <optional>

#include "input/InputInjector.hpp"
#include "platform/DisplayCatalog.hpp"
#include "platform/WindowCatalog.hpp"
#include "server/ContentRectShare.hpp"
#include "video/CaptureSource.hpp"

namespace qel::host::server {

// Main thread. Everything it is given outlives it.
class ContentRectKeeper {
 public:
  // `clientScreenPoints` answers the tablet's screen size in points (from its hello or its
  // screen info; none without a tablet).
  ContentRectKeeper(platform::DisplayCatalog& displays, platform::WindowCatalog& windows,
                    ContentRectShare& share, input::InputInjector& injector,
                    std::function<std::optional<base::SizeD>()> clientScreenPoints);

  // Reads the content of `activeSource` again; when it has a width, keeps it, hands it to the
  // input path and updates the pan scale. Otherwise everything stays as it was.
  void update(const video::CaptureSource& activeSource);
  // Works the pan scale out again and hands it to the injector behind the input queued so far:
  // after a new content rectangle and whenever the tablet's screen size changes.
  void updatePanScale();

  base::RectD contentRect() const { return m_contentRect; }

 private:
  platform::DisplayCatalog& m_displays;
  platform::WindowCatalog& m_windows;
  ContentRectShare& m_share;
  input::InputInjector& m_injector;
  base::RectD m_contentRect;
  std::function<std::optional<base::SizeD>()> m_clientScreenPoints;
};

}  // namespace qel::host::server
