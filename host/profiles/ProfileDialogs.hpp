// The questions the App Profiles window asks through the desktop's own dialogs: which
// application a new profile or a copy is for, which profile file to import, where to export one.
// Each answers none when the person cancels. Main thread; the dialogs are modal.
#pragma once

#include <QString>
#include <filesystem>
#include <optional>
#include <string>

namespace qel::host::profiles {

struct ChosenApp {
  std::string appKey;  // as the application names itself, not normalised
  std::string name;
  bool operator==(const ChosenApp&) const = default;
};

// The extension of a single profile's file, without its dot.
inline constexpr char kProfileFileExtension[] = "qelprofile";

class ProfileDialogs {
 public:
  virtual ~ProfileDialogs() = default;
  // One of the applications installed or running here, chosen under `message`.
  virtual std::optional<ChosenApp> chooseApp(const QString& message) = 0;
  // An existing profile file.
  virtual std::optional<std::filesystem::path> chooseFileToImport(const QString& message) = 0;
  // Where to write a profile file, proposing `fileName`.
  virtual std::optional<std::filesystem::path> chooseExportFile(const QString& fileName) = 0;
};

}  // namespace qel::host::profiles
