// Fetching one file over HTTPS (or HTTP) into a temporary file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/Types.hpp"

namespace qel::host::platform {

struct Download {
  std::filesystem::path file;  // the caller's to remove
  int httpStatus = 0;          // of the last response, after redirects
};

// Any thread; blocks it for the transfer.
class HttpDownloader {
 public:
  virtual ~HttpDownloader() = default;
  // Follows redirects; gives up on a body longer than `maxBytes` or a transfer that stalls. A
  // response of any status is a download (the body kept); an error leaves no file behind.
  virtual base::Result<Download> downloadToTemporaryFile(std::string_view url,
                                                         std::uint64_t maxBytes) = 0;
  // Any thread. Ends every transfer under way at once (each fails) and refuses every later one:
  // quitting waits on no download.
  virtual void stop() = 0;
};

}  // namespace qel::host::platform
