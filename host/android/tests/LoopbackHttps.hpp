// An HTTPS server of the test's own on 127.0.0.1 with a certificate it makes for itself, and the
// zip archives it serves, made at test time.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qel::host::android::testing {

class LoopbackHttps {
 public:
  struct Response {
    int status = 200;
    std::string body;
    // Above zero: the body goes out a byte at a time with this pause before each, as from a
    // server that is slow, until it is all sent or the server stops.
    std::chrono::milliseconds trickle{0};
  };

  // Writes its certificate (for "127.0.0.1" and "localhost") to `folder`/server.pem.
  explicit LoopbackHttps(const std::filesystem::path& folder);
  // Stops serving and joins its thread.
  ~LoopbackHttps();
  LoopbackHttps(const LoopbackHttps&) = delete;
  LoopbackHttps& operator=(const LoopbackHttps&) = delete;

  // "https://127.0.0.1:<port>"
  std::string address() const;
  // The certificate to trust.
  const std::filesystem::path& certificate() const { return m_certificate; }
  // What a GET of `path` answers; anything else is a 404.
  void serve(const std::string& path, Response response);
  // The paths asked for so far.
  std::vector<std::string> requests() const;
  // How many bytes of bodies have gone out so far.
  std::size_t bodyBytesSent() const { return m_bodyBytesSent; }

 private:
  void run();
  void answer(int client);

  std::filesystem::path m_certificate;
  void* m_context = nullptr;  // SSL_CTX
  int m_listener = -1;
  std::uint16_t m_port = 0;
  std::atomic<bool> m_stopping{false};
  std::atomic<std::size_t> m_bodyBytesSent{0};
  mutable std::mutex m_mutex;
  std::map<std::string, Response> m_responses;
  std::vector<std::string> m_requests;
  std::thread m_thread;
};

struct ZipEntry {
  std::string name;
  std::string content;
  int mode = 0644;
  bool symlink = false;  // content is the link's target
};

// A zip archive of the entries, in order.
std::string makeZip(const std::vector<ZipEntry>& entries);

}  // namespace qel::host::android::testing
