// The setup checklist: how far setup is, one row per permission with the action that helps in its
// state, the Android-over-USB row, and a footer about the language and help. While it is on
// screen the permission states are derived again every 1.5 s.
#pragma once

#include <QPushButton>
#include <QWidget>
#include <array>
#include <functional>

#include "android/ADBDownloadModel.hpp"
#include "android/AndroidUSBMonitor.hpp"
#include "android/widgets/AndroidUSBRow.hpp"
#include "ui/SetupRefreshLoop.hpp"
#include "ui/widgets/SetupRow.hpp"
#include "widgets/ModelAdapter.hpp"

namespace qel::host::ui {

// The address behind the help link.
inline constexpr char kHelpAddress[] = "https://qelhost.app/help";

// The headline, subtitle and header button for a status.
QString setupHeadline(const SetupStatus& status);
// The subtitle says what is missing for what: the cable works without the local network.
QString setupSubtitle(const SetupStatus& status, const SetupFacts& facts = {});
enum class SetupHeaderButton { none, quitAndReopen, done };
SetupHeaderButton setupHeaderButton(const SetupStatus& status);
// The language's own name, its first letter upper case; the identifier where the locale has no
// name for it.
QString languageName(const QString& identifier);

class SetupView final : public QWidget {
 public:
  // Everything handed in outlives the view.
  SetupView(SetupServices services, runtime::Executor& main,
            const android::AndroidUSBMonitor& android, android::ADBDownloadModel& download,
            std::function<void()> onClose, QWidget* parent = nullptr);

  QString headline() const;
  QString subtitle() const;
  // None while the header has no button.
  QPushButton* headerButton() const;
  SetupRow& row(SetupItem item) const;
  android::AndroidUSBRow& androidRow() const { return *m_androidRow; }
  QString languageLine() const;
  // What the window says when no program opened one of its links; empty while none failed.
  QString linkFailure() const;
  bool refreshing() const { return m_refresh.running(); }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void update_();
  // Opens the address, and says so in the window when nothing could.
  void openLink(std::string_view url);

  SetupServices m_services;
  std::function<void()> m_onClose;
  SetupRefreshLoop m_refresh;
  const android::AndroidUSBMonitor& m_android;
  widgets::StyledLabel* m_headline;
  widgets::StyledLabel* m_subtitle;
  QPushButton* m_headerButton;
  std::array<SetupRow*, 3> m_rows{};
  android::AndroidUSBRow* m_androidRow;
  widgets::StyledLabel* m_language;
  widgets::StyledLabel* m_linkFailure;
  widgets::ModelAdapter m_permissionsAdapter;
  widgets::ModelAdapter m_androidAdapter;
};

}  // namespace qel::host::ui
