/*
 * Points HOME and the XDG folders into a fresh folder under the temporary directory while the
 * object lives: the constructor saves each variable's old value, or its absence, before setting
 * it, and the destructor puts back or unsets each one and removes the tree.
 */
#include "TempHome.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <stdexcept>

namespace qel::host::testing {

namespace {
constexpr const char* kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                      "XDG_RUNTIME_DIR"};
}

TempHome::TempHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qel-home-XXXXXX").string();
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("TempHome: mkdtemp failed");
  m_root = pattern;
  for (const char* name : kVariables) {
    const char* value = std::getenv(name);
    // nullopt records an unset variable, so the destructor unsets it rather than setting it to an
    // empty string.
    m_saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }
  std::filesystem::create_directories(home());
  std::filesystem::create_directories(m_root / "runtime");
  ::chmod((m_root / "runtime").c_str(), 0700);
  // The XDG folders themselves are left to be created by the code under test.
  setenv("HOME", home().c_str(), 1);
  setenv("XDG_CONFIG_HOME", config().c_str(), 1);
  setenv("XDG_DATA_HOME", data().c_str(), 1);
  setenv("XDG_CACHE_HOME", cache().c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (m_root / "runtime").c_str(), 1);
}

TempHome::~TempHome() {
  for (const auto& [name, value] : m_saved) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  std::error_code ignored;
  // The error_code form does not throw, so a failed removal leaves the tree behind quietly.
  std::filesystem::remove_all(m_root, ignored);
}

}  // namespace qel::host::testing
