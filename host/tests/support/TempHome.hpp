// A throw-away home folder for one test: HOME and the XDG folders point into a fresh temporary
// tree while the object lives, and everything is put back (and the tree removed) afterwards.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace qel::host::testing {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& root() const { return m_root; }
  std::filesystem::path home() const { return m_root / "home"; }
  std::filesystem::path config() const { return m_root / "home/.config"; }
  std::filesystem::path data() const { return m_root / "home/.local/share"; }
  std::filesystem::path cache() const { return m_root / "home/.cache"; }

 private:
  std::filesystem::path m_root;
  std::map<std::string, std::optional<std::string>> m_saved;
};

}  // namespace qel::host::testing
