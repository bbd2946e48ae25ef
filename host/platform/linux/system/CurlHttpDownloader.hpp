#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/HttpDownloader.hpp"

namespace qel::host::linux_system {

struct CurlOptions {
  std::filesystem::path temporaryFolder;
  // Certificates trusted instead of the system's (a test's own authority); none: the system's.
  std::optional<std::filesystem::path> certificateAuthorities = std::nullopt;
  // The longest a whole transfer may take, however steadily its bytes come.
  std::chrono::seconds totalTime = std::chrono::minutes(10);
};

// libcurl: HTTP and HTTPS only (redirects included), certificates and host names verified, 30 s
// to connect, given up when less than 1 byte a second arrives for 60 s or after the total time.
std::unique_ptr<platform::HttpDownloader> makeCurlHttpDownloader(CurlOptions options);

}  // namespace qel::host::linux_system
