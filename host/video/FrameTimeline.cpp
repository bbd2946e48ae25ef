/*
 * Names the frame stages and turns a timeline's seven stamps into durations in milliseconds.
 */
#include "video/FrameTimeline.hpp"

#include <chrono>

namespace qel::host::video {

namespace {

double msBetween(base::MonoTime from, base::MonoTime to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

std::string_view frameStageName(FrameStage stage) {
  static constexpr std::array<std::string_view, kFrameStageCount> kNames{
      "grab", "conversion", "encoder_wait", "encoding", "send_wait", "sending"};
  // at() throws for a stage value past the six names.
  return kNames.at(static_cast<std::size_t>(stage));
}

FrameTimeline FrameTimeline::captured(const platform::VideoFrame& frame, base::MonoTime pts) {
  FrameTimeline timeline;
  // A grab that started at the pts is a fresh picture. A repeat gets all three capture stamps set
  // to the pts, so its grab and conversion stages read 0 ms.
  if (frame.grabStarted == pts) {
    timeline.grabStarted = frame.grabStarted;
    timeline.grabbed = frame.grabbed;
    timeline.converted = frame.converted;
  } else {
    timeline.grabStarted = timeline.grabbed = timeline.converted = pts;
  }
  return timeline;
}

std::array<double, kFrameStageCount> FrameTimeline::stageMs() const {
  // Each stage spans two consecutive stamps, so the six stages add up to totalMs.
  return {msBetween(grabStarted, grabbed),     msBetween(grabbed, converted),
          msBetween(converted, encodeStarted), msBetween(encodeStarted, encoded),
          msBetween(encoded, sendStarted),     msBetween(sendStarted, sent)};
}

double FrameTimeline::totalMs() const {
  return msBetween(grabStarted, sent);
}

}  // namespace qel::host::video
