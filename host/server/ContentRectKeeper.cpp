/*
 * Keeps the last content rectangle that has a width and passes it to the share the input path
 * reads. It then queues the matching pan scale on the injector's ordered queue.
 */
#include "server/ContentRectKeeper.hpp"

#include "server/ContentRect.hpp"

namespace qel::host::server {

ContentRectKeeper::ContentRectKeeper(platform::DisplayCatalog& displays,
                                     platform::WindowCatalog& windows, ContentRectShare& share,
                                     input::InputInjector& injector,
                                     std::function<std::optional<base::SizeD>()> clientScreenPoints)
    : m_displays(displays),
      m_windows(windows),
      m_share(share),
      m_injector(injector),
      m_clientScreenPoints(std::move(clientScreenPoints)) {}

void ContentRectKeeper::update(const video::CaptureSource& activeSource) {
  const auto rect = contentRectFor(activeSource, m_displays, m_windows);
  // Input keeps its last placement and pan scale when the source cannot be read.
  if (!rect)
    return;
  m_contentRect = *rect;
  m_share.setContentRect(*rect);
  updatePanScale();
}

void ContentRectKeeper::updatePanScale() {
  // The tablet's size is asked for again on every call, and the scale is captured by value for the
  // queued task.
  const double scale = panScale(m_clientScreenPoints(), m_contentRect);
  // Through the ordered queue, so the scale changes between input items, never during one.
  m_injector.ordered().enqueue(0,
                               [injector = &m_injector, scale] { injector->setPanScale(scale); });
}

}  // namespace qel::host::server
