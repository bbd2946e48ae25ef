// The App Profiles window's questions through the desktop's dialogs: profile files through its
// file dialogs, and the application through a list of the applications installed and running
// here.
#pragma once

#include <functional>
#include <vector>

#include "profiles/ProfileDialogs.hpp"

namespace qel::host::profiles {

class DesktopProfileDialogs final : public ProfileDialogs {
 public:
  // `applications`: the applications to choose from, asked each time the list opens.
  explicit DesktopProfileDialogs(std::function<std::vector<ChosenApp>()> applications);

  std::optional<ChosenApp> chooseApp(const QString& message) override;
  std::optional<std::filesystem::path> chooseFileToImport(const QString& message) override;
  std::optional<std::filesystem::path> chooseExportFile(const QString& fileName) override;

 private:
  std::function<std::vector<ChosenApp>()> m_applications;
};

}  // namespace qel::host::profiles
