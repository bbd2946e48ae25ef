// What the handlers a part of the server hands out hold: the server, weakly. Once it is gone they
// do nothing; while one runs, the server (and so the part) stays. Main thread: for handlers that
// run there.
#pragma once

#include <memory>
#include <utility>

namespace qel::host::server {

class ServerLife {
 public:
  explicit ServerLife(std::weak_ptr<const void> server) : m_server(std::move(server)) {}

  // A handler that runs `body(part, args...)` only while the server exists.
  template <class Part, class F>
  auto weakly(Part& part, F&& body) const {
    return [server = m_server, part = &part, body = std::forward<F>(body)](auto&&... args) {
      if (auto alive = server.lock())
        body(*part, std::forward<decltype(args)>(args)...);
    };
  }
  // Keeps the server for a job that must run once it is due.
  std::shared_ptr<const void> hold() const { return m_server.lock(); }

 private:
  std::weak_ptr<const void> m_server;
};

}  // namespace qel::host::server
