/*
 * Stores each post and cursor call with the time read from the clock, under one mutex, and answers
 * the cursor and key-repeat queries from the values the test set or the last warp left.
 */
#include "doubles/platform/RecordingEventSink.hpp"

namespace qel::host::doubles {

RecordingEventSink::RecordingEventSink(const runtime::Clock& clock) : m_clock(clock) {}

// The time is read before locking, so the clock is never called with the mutex held.
void RecordingEventSink::post(const platform::SyntheticEvent& event) {
  const auto now = m_clock.now();
  std::lock_guard lock(m_mutex);
  m_posted.push_back({now, event});
}

// Hide and show carry an empty location.
void RecordingEventSink::setCursorHidden(bool hidden) {
  const auto now = m_clock.now();
  std::lock_guard lock(m_mutex);
  m_cursorCalls.push_back({now, hidden ? CursorCall::Kind::Hide : CursorCall::Kind::Show, {}});
}

std::optional<base::PointD> RecordingEventSink::cursorLocation() {
  std::lock_guard lock(m_mutex);
  return m_cursor;
}

// A warp also becomes the position cursorLocation reports afterwards.
void RecordingEventSink::warpCursor(base::PointD location) {
  const auto now = m_clock.now();
  std::lock_guard lock(m_mutex);
  m_cursorCalls.push_back({now, CursorCall::Kind::Warp, location});
  m_cursor = location;
}

std::pair<double, double> RecordingEventSink::keyRepeatDelayInterval() {
  std::lock_guard lock(m_mutex);
  return m_repeat;
}

void RecordingEventSink::setCursorLocation(std::optional<base::PointD> location) {
  std::lock_guard lock(m_mutex);
  m_cursor = location;
}

void RecordingEventSink::setKeyRepeat(double delaySeconds, double intervalSeconds) {
  std::lock_guard lock(m_mutex);
  m_repeat = {delaySeconds, intervalSeconds};
}

std::vector<RecordingEventSink::Posted> RecordingEventSink::posted() const {
  std::lock_guard lock(m_mutex);
  return m_posted;
}

// The same events as posted, in order, without their times.
std::vector<platform::SyntheticEvent> RecordingEventSink::events() const {
  std::lock_guard lock(m_mutex);
  std::vector<platform::SyntheticEvent> events;
  events.reserve(m_posted.size());
  for (const auto& posted : m_posted)
    events.push_back(posted.event);
  return events;
}

std::vector<RecordingEventSink::CursorCall> RecordingEventSink::cursorCalls() const {
  std::lock_guard lock(m_mutex);
  return m_cursorCalls;
}

// The cursor position and key repeat stay as they were.
void RecordingEventSink::clear() {
  std::lock_guard lock(m_mutex);
  m_posted.clear();
  m_cursorCalls.clear();
}

}  // namespace qel::host::doubles
