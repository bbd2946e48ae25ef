/*
 * Each accessor takes the one lock for a single copy or assignment. A reader therefore never sees
 * fields from two different writes mixed together.
 */
#include "server/ContentRectShare.hpp"

#include <utility>

namespace qel::host::server {

ContentRectShare::Values ContentRectShare::snapshot() const {
  std::lock_guard lock(m_lock);
  return m_values;
}

base::RectD ContentRectShare::contentRect() const {
  std::lock_guard lock(m_lock);
  return m_values.contentRect;
}

void ContentRectShare::setContentRect(base::RectD rect) {
  std::lock_guard lock(m_lock);
  m_values.contentRect = rect;
}

void ContentRectShare::setSourceApp(std::int32_t pid) {
  std::lock_guard lock(m_lock);
  m_values.sourceOwnerPID = pid;
  // An application source has no window, and the on-space flag is left as it was.
  m_values.sourceWindow.reset();
}

void ContentRectShare::setSourceWindow(std::int32_t ownerPID, SourceWindow window) {
  std::lock_guard lock(m_lock);
  m_values.sourceOwnerPID = ownerPID;
  m_values.sourceWindow = std::move(window);
  m_values.sourceWindowOnActiveSpace = true;
}

std::int32_t ContentRectShare::clearSource() {
  std::lock_guard lock(m_lock);
  m_values.sourceWindow.reset();
  // With owner 512 set, this returns 512 and leaves 0. FrontApplication::frontAppChanged reads
  // that 0 as no streamed owner.
  return std::exchange(m_values.sourceOwnerPID, 0);
}

void ContentRectShare::setFrontmostPID(std::int32_t pid) {
  std::lock_guard lock(m_lock);
  m_values.frontmostPID = pid;
}

void ContentRectShare::setSourceWindowOnActiveSpace(bool onActiveSpace) {
  std::lock_guard lock(m_lock);
  m_values.sourceWindowOnActiveSpace = onActiveSpace;
}

}  // namespace qel::host::server
