// An event sink that keeps everything posted to it, field by field, with the clock's time: the
// oracle of the injector tests. Any thread may post and read.
#pragma once

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/EventSink.hpp"
#include "runtime/Clock.hpp"

namespace qel::host::doubles {

class RecordingEventSink final : public platform::EventSink {
 public:
  struct Posted {
    base::MonoTime time;
    platform::SyntheticEvent event;
  };
  // One call of a cursor operation, in the order made with the events.
  struct CursorCall {
    enum class Kind : unsigned char { Hide, Show, Warp };
    base::MonoTime time;
    Kind kind = Kind::Hide;
    base::PointD location;  // Warp only
    bool operator==(const CursorCall& other) const {
      return kind == other.kind && location == other.location;
    }
  };

  // `clock` outlives the sink.
  explicit RecordingEventSink(const runtime::Clock& clock);

  void post(const platform::SyntheticEvent& event) override;
  void setCursorHidden(bool hidden) override;
  std::optional<base::PointD> cursorLocation() override;
  void warpCursor(base::PointD location) override;
  std::pair<double, double> keyRepeatDelayInterval() override;

  // What a test sets: the pointer position reported (none by default) and the key repeat the
  // user chose (0.5 s and 0.05 s by default).
  void setCursorLocation(std::optional<base::PointD> location);
  void setKeyRepeat(double delaySeconds, double intervalSeconds);

  std::vector<Posted> posted() const;
  std::vector<platform::SyntheticEvent> events() const;
  std::vector<CursorCall> cursorCalls() const;
  // Forgets what was posted and the cursor calls.
  void clear();

 private:
  const runtime::Clock& m_clock;
  mutable std::mutex m_mutex;
  std::vector<Posted> m_posted;
  std::vector<CursorCall> m_cursorCalls;
  std::optional<base::PointD> m_cursor;
  std::pair<double, double> m_repeat{0.5, 0.05};
};

}  // namespace qel::host::doubles
