#include "profiles/ProfileDetail.hpp"

#include <QCoreApplication>
#include <array>

namespace qel::host::profiles {
namespace {

constexpr std::array kTabs{ProfileDetailTab::quickKeys, ProfileDetailTab::gestures,
                           ProfileDetailTab::pen};
constexpr std::array<std::string_view, kTabs.size()> kTabNames{"quickKeys", "gestures", "pen"};

QString utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

std::span<const ProfileDetailTab> allDetailTabs() {
  return kTabs;
}

std::string_view rawValue(ProfileDetailTab tab) {
  return kTabNames.at(static_cast<std::size_t>(tab));
}

std::optional<ProfileDetailTab> detailTabFromRaw(std::string_view raw) {
  for (std::size_t i = 0; i < kTabs.size(); ++i)
    if (kTabNames[i] == raw)
      return kTabs[i];
  return std::nullopt;
}

QString title(ProfileDetailTab tab) {
  switch (tab) {
    case ProfileDetailTab::quickKeys:
      //: App Profiles tab
      return QCoreApplication::translate("ProfileDetailView", "Quick Keys");
    case ProfileDetailTab::gestures:
      //: App Profiles tab
      return QCoreApplication::translate("ProfileDetailView", "Gestures");
    case ProfileDetailTab::pen:
      //: App Profiles tab
      return QCoreApplication::translate("ProfileDetailView", "Pen");
  }
  return {};
}

QString originBadge(ProfileOrigin origin) {
  switch (origin) {
    case ProfileOrigin::builtIn:
      //: App Profiles: a preset nobody edited
      return QCoreApplication::translate("ProfilesView", "Built-in");
    case ProfileOrigin::editedPreset:
      //: App Profiles: the user's copy of a preset
      return QCoreApplication::translate("ProfilesView", "Edited");
    case ProfileOrigin::own:
      //: App Profiles: a profile the user made
      return QCoreApplication::translate("ProfilesView", "Yours");
  }
  return {};
}

QString originCaption(ProfileOrigin origin) {
  switch (origin) {
    case ProfileOrigin::builtIn:
      //: App Profiles: about a preset
      return QCoreApplication::translate(
          "ProfileDetailView",
          "Built-in settings. Change anything to make them yours; every tablet gets the change.");
    case ProfileOrigin::editedPreset:
      //: App Profiles: about an edited preset
      return QCoreApplication::translate(
          "ProfileDetailView",
          "Your settings, made from the built-in ones. Reset to Built-in brings those back.");
    case ProfileOrigin::own:
      //: App Profiles: about the user's own profile
      return QCoreApplication::translate("ProfileDetailView", "Your settings.");
  }
  return {};
}

QString keyboardLayoutLine(const input::KeyboardLayoutMap* current) {
  if (!current)
    //: App Profiles: this computer's keyboard layout couldn't be read
    return QCoreApplication::translate("ProfileDetailView", "Keyboard on this computer: unknown");
  const QString name = utf8(current->localizedName);
  if (const auto family = current->familyName()) {
    const QString familyText = utf8(*family);
    if (!name.contains(familyText, Qt::CaseInsensitive))
      //: App Profiles: this computer's keyboard layout, e.g. “Français (AZERTY)”
      return QCoreApplication::translate("ProfileDetailView", "Keyboard on this computer: %1 (%2)")
          .arg(name, familyText);
  }
  //: App Profiles: this computer's keyboard layout
  return QCoreApplication::translate("ProfileDetailView", "Keyboard on this computer: %1")
      .arg(name);
}

}  // namespace qel::host::profiles
