// One capture stream on X with a connection of its own, used only on the delivery executor.
#pragma once

#include <memory>
#include <string>

#include "platform/ScreenCapture.hpp"

namespace qel::host::linux_x11 {

class X11CaptureStream final : public platform::CaptureStream {
 public:
  // Call on `delivery`.
  static base::Result<std::unique_ptr<X11CaptureStream>> start(
      const std::string& displayName, const platform::StreamConfig& config,
      runtime::Executor& delivery, platform::FrameHandler onFrame,
      platform::StopHandler onStoppedByItself);
  ~X11CaptureStream() override;
  void updateSourceRect(base::RectD rect) override;
  void requestFrame(base::MonoTime readyBy) override;
  void stop(std::function<void()> done) override;

  struct Grabber;

 private:
  explicit X11CaptureStream(std::shared_ptr<Grabber> grabber) : m_grabber(std::move(grabber)) {}
  std::shared_ptr<Grabber> m_grabber;
};

}  // namespace qel::host::linux_x11
