// An io_context run by a thread of its own until it is stopped or goes.
#pragma once

#include <thread>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

namespace qel::tablet {

// A tablet's handlers run on this thread: stop it before the tablet goes, so that no handler is
// running while the tablet is destroyed.
class RunningContext {
 public:
  RunningContext() : m_work(asio::make_work_guard(io)), m_thread([this] { io.run(); }) {}
  ~RunningContext() { stop(); }
  RunningContext(const RunningContext&) = delete;
  RunningContext& operator=(const RunningContext&) = delete;

  void stop() {
    m_work.reset();
    io.stop();
    if (m_thread.joinable())
      m_thread.join();
  }

  asio::io_context io;

 private:
  asio::executor_work_guard<asio::io_context::executor_type> m_work;
  std::thread m_thread;
};

}  // namespace qel::tablet
