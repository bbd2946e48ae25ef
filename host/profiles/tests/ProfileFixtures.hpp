// Small profiles and files for the profile tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <qel/profile.hpp>

namespace qel::host::profiles {

// Splices the three values into a fixed JSON object with schema 1 and an empty groups list, the
// text form of what testProfile builds.
inline std::string testProfileText(std::string_view appKey, std::string_view name,
                                   std::string_view stamp = "2024-01-01T00:00:00Z") {
  return R"({"schema":1,"appKey":")" + std::string(appKey) + R"(","name":")" + std::string(name) +
         R"(","updatedAt":")" + std::string(stamp) + R"(","groups":[]})";
}

// Sets only app key, name and stamp; groups and other fields keep their defaults.
inline profile::Profile testProfile(std::string_view appKey, std::string_view name,
                                    std::string_view stamp = "2024-01-01T00:00:00Z") {
  profile::Profile profile;
  profile.app_key = appKey;
  profile.name = name;
  profile.updated_at = stamp;
  return profile;
}

// Creates the parent folders first so the write can open the file; trunc replaces any earlier
// contents.
inline void writeFile(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Reads the whole file as raw bytes through the stream buffer, with no newline translation.
inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace qel::host::profiles
