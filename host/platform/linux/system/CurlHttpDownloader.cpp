/*
 * Downloads an HTTP or HTTPS URL into a new temporary file, up to a byte limit, and returns the
 * file's path with the HTTP status. downloadToTemporaryFile creates the file and wraps it in a
 * Sink that writeBody fills; transfer sets up an easy handle, and perform runs it through a multi
 * handle of its own. That multi handle is listed in m_transfers so that stop() can wake its poll.
 * m_mutex guards m_stopped and m_transfers: after stop(), every running transfer and every later
 * one ends with CURLE_ABORTED_BY_CALLBACK. On any failure the temporary file is unlinked.
 */
#include "platform/linux/system/CurlHttpDownloader.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace qel::host::linux_system {

namespace {

constexpr char kDomain[] = "curl";

// Prefers the text libcurl wrote into the error buffer; when that is empty, it falls back to the
// generic message for the code.
base::PlatformError curlError(CURLcode code, const char* detail) {
  return {kDomain, static_cast<int>(code),
          detail && *detail ? std::string(detail) : std::string(curl_easy_strerror(code))};
}

// Where the body goes: a file of our own, counted against the limit.
struct Sink {
  std::FILE* file = nullptr;
  std::uint64_t written = 0;
  std::uint64_t limit = 0;
};

// Returning fewer bytes than offered makes libcurl end the transfer. A chunk that would pass the
// limit is refused whole: with limit 100 and 90 written, a 20-byte chunk fails even though 10
// bytes would fit.
std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* target) {
  auto* sink = static_cast<Sink*>(target);
  const std::size_t bytes = size * count;
  if (sink->written + bytes > sink->limit)
    return 0;  // ends the transfer with a write error
  if (std::fwrite(data, 1, bytes, sink->file) != bytes)
    return 0;
  sink->written += bytes;
  return bytes;
}

// libcurl's own sockets lack close-on-exec; a child started meanwhile must not hold ours.
curl_socket_t openSocket(void*, curlsocktype, curl_sockaddr* address) {
  // Or-ing SOCK_CLOEXEC into the type sets the flag as the socket is created, so no fork can slip
  // in before it is set.
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

class CurlHttpDownloader final : public platform::HttpDownloader {
 public:
  explicit CurlHttpDownloader(CurlOptions options) : m_options(std::move(options)) {
    // curl_global_init must run once before any handle is made; call_once runs it once per
    // process, however many downloaders exist.
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  }

  void stop() override {
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    // Each wakeup makes a blocked curl_multi_poll return at once, so perform sees m_stopped
    // without waiting out its 1000 ms poll.
    for (CURLM* transfer : m_transfers)
      curl_multi_wakeup(transfer);
  }

  base::Result<platform::Download> downloadToTemporaryFile(std::string_view url,
                                                           std::uint64_t maxBytes) override {
    std::string pattern = (m_options.temporaryFolder / "qelhost-download-XXXXXX").string();
    // mkostemp fills in the XXXXXX in place, so afterwards pattern holds the real file name.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
      return std::unexpected(base::PlatformError{"file", errno, "no temporary file"});
    const std::filesystem::path file = pattern;
    // Once fdopen succeeds, the FILE owns fd and fclose closes it; if fdopen fails, the fd is
    // closed directly.
    Sink sink{.file = ::fdopen(fd, "wb"), .limit = maxBytes};
    if (!sink.file) {
      ::close(fd);
      ::unlink(file.c_str());
      return std::unexpected(base::PlatformError{"file", errno, "no temporary file"});
    }
    const auto result = transfer(std::string(url), sink);
    // fclose flushes buffered writes, so a failed write may show up only here; the file is kept
    // only when both the transfer and the close succeed.
    const bool closed = std::fclose(sink.file) == 0;
    if (!result || !closed) {
      ::unlink(file.c_str());
      // When both fail, the transfer's error is the one reported.
      if (!result)
        return std::unexpected(result.error());
      return std::unexpected(
          base::PlatformError{"file", errno, "the download could not be written"});
    }
    return platform::Download{.file = file, .httpStatus = *result};
  }

 private:
  base::Result<int> transfer(const std::string& url, Sink& sink) {
    CURL* curl = curl_easy_init();
    if (!curl)
      return std::unexpected(base::PlatformError{kDomain, CURLE_FAILED_INIT, "no transfer"});
    // libcurl writes into this buffer until cleanup; it lives in this frame, which outlives
    // curl_easy_cleanup.
    char detail[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // Together with LOW_SPEED_TIME, this aborts the transfer when fewer than 1 byte a second
    // arrive over 60 seconds.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    // libcurl reads a total time of 0 as no limit.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(m_options.totalTime.count()));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (m_options.certificateAuthorities)
      curl_easy_setopt(curl, CURLOPT_CAINFO, m_options.certificateAuthorities->c_str());
    // A transfer ended while a host name is still being looked up does not wait for the lookup:
    // a quit never waits for the network.
    curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, openSocket);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    const CURLcode code = perform(curl);
    long status = 0;
    // Read before cleanup; it stays 0 when no response arrived.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK)
      return std::unexpected(curlError(code, detail));
    return static_cast<int>(status);
  }

  // curl_easy_perform, through a multi handle of its own that stop() can wake at once.
  CURLcode perform(CURL* curl) {
    CURLM* multi = curl_multi_init();
    if (!multi)
      return CURLE_FAILED_INIT;
    {
      std::lock_guard lock(m_mutex);
      if (m_stopped) {
        curl_multi_cleanup(multi);
        // If the downloader is already stopped, the transfer is aborted before any network use,
        // and the multi handle is never listed.
        return CURLE_ABORTED_BY_CALLBACK;
      }
      // The handle is listed under the same lock stop() takes. So either stop() sees it and wakes
      // it, or m_stopped was already set and the check above caught it.
      m_transfers.push_back(multi);
    }
    curl_multi_add_handle(multi, curl);
    CURLcode code = CURLE_OK;
    // Each round drives the transfer, waits up to 1000 ms for socket activity or a wakeup, then
    // checks for a stop.
    for (int running = 1; running > 0;) {
      if (curl_multi_perform(multi, &running) != CURLM_OK) {
        code = CURLE_FAILED_INIT;
        break;
      }
      if (running > 0 && curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) {
        code = CURLE_FAILED_INIT;
        break;
      }
      std::lock_guard lock(m_mutex);
      if (m_stopped) {
        code = CURLE_ABORTED_BY_CALLBACK;
        break;
      }
    }
    // Only after a normal end: the easy handle's own result comes from its DONE message, for
    // example a timeout, or CURLE_WRITE_ERROR when writeBody refused a chunk.
    if (code == CURLE_OK) {
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &left))
        if (message->msg == CURLMSG_DONE)
          code = message->data.result;
    }
    {
      std::lock_guard lock(m_mutex);
      // The handle is taken off the list before cleanup, so stop() never wakes a handle that has
      // been freed.
      std::erase(m_transfers, multi);
    }
    curl_multi_remove_handle(multi, curl);
    curl_multi_cleanup(multi);
    return code;
  }

  CurlOptions m_options;
  std::mutex m_mutex;
  bool m_stopped = false;
  std::vector<CURLM*> m_transfers;
};

}  // namespace

std::unique_ptr<platform::HttpDownloader> makeCurlHttpDownloader(CurlOptions options) {
  return std::make_unique<CurlHttpDownloader>(std::move(options));
}

}  // namespace qel::host::linux_system
