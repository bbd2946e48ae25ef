// The settings for using the machine without a screen: keeping it available for the tablet,
// opening at login, the advice on automatic login, and, for a copy that the desktop keeps asking
// about screen recording, a note saying so.
#pragma once

#include <QCheckBox>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <string_view>

#include "ui/SettingsModel.hpp"
#include "widgets/ModelAdapter.hpp"
#include "widgets/StatusSymbols.hpp"

namespace qel::host::ui {

// Where the desktop sets automatic login.
inline constexpr char kUsersAndGroupsAddress[] =
    "x-apple.systempreferences:com.apple.Users-Groups-Settings.extension";

class HeadlessSettings final : public QWidget {
 public:
  // `openUrl` opens an address on the desktop and says whether a program took it. The service
  // outlives the section.
  HeadlessSettings(SettingsService& service, std::function<bool(std::string_view)> openUrl,
                   QWidget* parent = nullptr);

  QCheckBox& keepAvailable() const { return *m_keepAvailable; }
  QCheckBox& opensAtLogin() const { return *m_opensAtLogin; }
  // Shown only while the last login-item change failed.
  widgets::StyledLabel& loginItemError() const { return *m_loginItemError; }
  QPushButton& usersAndGroups() const { return *m_usersAndGroups; }
  // Shown only after no program opened the desktop's settings.
  widgets::StyledLabel& settingsFailure() const { return *m_settingsFailure; }
  // Shown only for a copy without persistent screen capture.
  widgets::StyledLabel& captureNote() const { return *m_captureNote; }

 private:
  void update_();

  SettingsService& m_service;
  QCheckBox* m_keepAvailable;
  QCheckBox* m_opensAtLogin;
  widgets::StyledLabel* m_loginItemError;
  QPushButton* m_usersAndGroups;
  widgets::StyledLabel* m_settingsFailure;
  widgets::StyledLabel* m_captureNote;
  widgets::ModelAdapter m_adapter;
};

}  // namespace qel::host::ui
