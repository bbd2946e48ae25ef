#include "server/KeyframeKicker.hpp"

namespace qel::host::server {

// What a pending wait may still reach after the kicker is gone: the continuation checks `alive`
// and the run number before it touches anything else.
struct KeyframeKicker::Shared {
  Shared(runtime::Logger logger, Hooks h) : log(std::move(logger)), hooks(std::move(h)) {}
  runtime::Logger log;
  Hooks hooks;
  bool alive = true;
  std::uint64_t run = 0;  // the schedule now running; 0: none
  std::uint64_t nextRun = 1;
  runtime::TaskHandle wait;
};

KeyframeKicker::KeyframeKicker(runtime::Executor& main, runtime::Logger log, Hooks hooks)
    : m_main(main), m_shared(std::make_shared<Shared>(std::move(log), std::move(hooks))) {}

KeyframeKicker::~KeyframeKicker() {
  m_shared->alive = false;
  cancel();
}

void KeyframeKicker::kick() {
  cancel();
  const std::uint64_t run = m_shared->nextRun++;
  m_shared->run = run;
  step(run, 0, m_shared->hooks.encodedFrameCount());
}

void KeyframeKicker::cancel() {
  m_shared->run = 0;
  // The wait then goes on at once, finds its run ended and stops.
  auto wait = std::exchange(m_shared->wait, {});
  wait.cancel();
}

bool KeyframeKicker::running() const {
  return m_shared->run != 0;
}

void KeyframeKicker::step(std::uint64_t run, std::size_t index, std::uint64_t baseline) {
  const base::Duration wait = kWaits[index];
  std::weak_ptr<Shared> weak = m_shared;
  m_shared->wait =
      runtime::sleepThen(m_main, wait, [this, weak, run, index, baseline, wait](bool cancelled) {
        auto shared = weak.lock();
        if (!shared || !shared->alive || cancelled || shared->run != run)
          return;
        const Hooks& hooks = shared->hooks;
        if (!hooks.isStreaming() || hooks.encodedFrameCount() != baseline) {
          shared->run = 0;
          return;
        }
        shared->log.info("keyframe kick: screen still after %ldms — replaying last frame",
                         std::chrono::duration_cast<std::chrono::milliseconds>(wait).count());
        hooks.replayLastFrame();
        if (index + 1 < kWaits.size())
          step(run, index + 1, baseline);
        else
          shared->run = 0;
      });
}

}  // namespace qel::host::server
