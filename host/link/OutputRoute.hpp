// What the network and encoder queues read of the main thread's session state: the active link,
// whether its hello was accepted, whether video must ride the control link, and whether video is
// held back while the session is unusable. The main thread publishes all four as one immutable
// value, so a reader never sees a half-made change (a new link with the old link's TCP request).
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "link/PeerConnection.hpp"

namespace qel::host::link {

struct OutputRoute {
  std::shared_ptr<PeerConnection> peer;  // none: no active link; frames are dropped
  bool handshakeDone = false;
  bool forceTCPVideo = false;
  bool videoSuspended = false;
};

// Written on the main thread only; read on any. One small lock, held only to copy or replace the
// pointer: libstdc++ 12's std::atomic<std::shared_ptr> guards itself with a lock bit that
// ThreadSanitizer cannot see, so every reader would be reported, and a plain mutex costs no more.
class SharedOutputRoute {
 public:
  SharedOutputRoute();

  // Any thread. Never null; the value does not change under the reader.
  std::shared_ptr<const OutputRoute> load() const;
  // Main thread. Replaces the whole route.
  void publish(OutputRoute route);
  // Main thread. Changes a copy of the current route and publishes it as one value:
  //   route.update([](OutputRoute& r) { r.peer = nullptr; r.forceTCPVideo = false; });
  void update(const std::function<void(OutputRoute&)>& change);

 private:
  mutable std::mutex m_mutex;
  std::shared_ptr<const OutputRoute> m_route;
};

}  // namespace qel::host::link
