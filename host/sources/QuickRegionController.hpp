// The quick-stamp area: a rectangle of a fixed size centred on the pointer, over every display,
// that the stream follows live; a click (or Return) stamps it down, Escape cancels. The size
// grows and shrinks with the plus and minus keys or the wheel, within 200...4000 x 150...4000
// points. It answers once per opening, after the overlays are gone: the display and the area
// (clipped to the display, made integral, at least 32 x 32 points), or none on Escape.
//
// Main thread. One per program.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "platform/DisplayCatalog.hpp"
#include "ports/ServerPorts.hpp"
#include "runtime/Clock.hpp"
#include "sources/OverlaySession.hpp"
#include "sources/Overlays.hpp"
#include "sources/QuickRegionScreen.hpp"

namespace qel::host::sources {

class QuickRegionController final : public ports::QuickRegionPort {
 public:
  static constexpr base::SizeD kKeyStep{40, 30};
  static constexpr base::SizeD kScrollStep{20, 15};
  static constexpr double kMinWidth = 200, kMaxWidth = 4000, kMinHeight = 150, kMaxHeight = 4000;
  // The smallest area that can be streamed, either way.
  static constexpr double kMinimumArea = 32;
  // Pointer moves preview at most this often; size steps preview at once.
  static constexpr base::Duration kPreviewInterval = std::chrono::milliseconds(50);
  // The size before the first opening.
  static constexpr base::SizeD kInitialSize{900, 700};

  // All three outlive the controller.
  QuickRegionController(platform::DisplayCatalog& displays, OverlayDesktop& desktop,
                        const runtime::Clock& clock);
  ~QuickRegionController() override;

  // Does nothing at all while open: none of the arguments is kept. `size` is taken as it is.
  void begin(base::SizeD size, OnResize onResize, OnPreview onPreview,
             Completion completion) override;
  bool isOpen() const { return m_session.isOpen(); }

  // The overlays' key presses (true when consumed) and wheel turns.
  bool handleKey(const platform::MacKeyEvent& key);
  void handleScroll(double deltaY);

  base::SizeD size() const { return m_size; }
  // The screens while open, in the displays' order.
  std::vector<QuickRegionScreen*> screens() const { return m_session.screens(); }
  // The area the stamp covers on that screen: the stamp centred on its cursor, clipped to the
  // display, made integral; none without a cursor or when under the smallest area.
  std::optional<base::RectD> region(const QuickRegionScreen& screen) const;
  // The screen Return stamps on: the first hovered one with a cursor, else the first with a
  // cursor.
  QuickRegionScreen* activeScreen() const;

 private:
  using Screen = OverlaySession<QuickRegionScreen>::Entry;

  void handleMove(QuickRegionScreen& screen);
  void handleClick(QuickRegionScreen& screen);
  void resize(base::SizeD step);
  const Screen* find(const QuickRegionScreen& screen) const;

  platform::DisplayCatalog& m_displays;
  OverlayDesktop& m_desktop;
  const runtime::Clock& m_clock;
  OverlaySession<QuickRegionScreen> m_session;
  OnResize m_onResize;
  OnPreview m_onPreview;
  base::SizeD m_size = kInitialSize;
  std::optional<base::MonoTime> m_lastPreviewAt;
  std::shared_ptr<QuickRegionController*> m_self;
};

}  // namespace qel::host::sources
