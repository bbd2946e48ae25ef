// One capture stream on X with a connection of its own, used only on the delivery executor.
#pragma once

#include <memory>
#include <string>

#include "platform/ScreenCapture.hpp"

namespace qel::host::platform {

class X11CaptureStream final : public CaptureStream {
 public:
  // Call on `delivery`.
  static Result<std::unique_ptr<X11CaptureStream>> start(const std::string& displayName,
                                                         const StreamConfig& config,
                                                         Executor& delivery, FrameHandler onFrame,
                                                         StopHandler onStoppedByItself);
  ~X11CaptureStream() override;
  void updateSourceRect(RectD rect) override;
  void requestFrame(MonoTime readyBy) override;
  void stop(std::function<void()> done) override;

  struct Grabber;

 private:
  explicit X11CaptureStream(std::shared_ptr<Grabber> grabber) : m_grabber(std::move(grabber)) {}
  std::shared_ptr<Grabber> m_grabber;
};

}  // namespace qel::host::platform
