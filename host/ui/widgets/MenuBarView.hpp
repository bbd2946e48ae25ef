// The menu window's content: the server's status, the tablet and its link, the permissions still
// missing, the pairing code while a tablet waits for it, the last error, what streams and the
// tiles that choose it, the stream quality and the pairing and Fit-button settings, and the ways
// to the other windows and out. It keeps nothing of its own: every part is rebuilt from the
// server's and the permission monitor's state whenever either changes. Main thread.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "ui/MenuBarServer.hpp"
#include "ui/PermissionMonitor.hpp"
#include "ui/widgets/MenuBarSections.hpp"
#include "ui/widgets/PermissionRow.hpp"
#include "widgets/ModelAdapter.hpp"

namespace qel::host::ui {

// The window is this wide whatever it shows, and wider in proportion with text larger than the
// body size; its height follows its content.
inline constexpr int kMenuBarWidth = 300;

class MenuBarView final : public QWidget {
 public:
  // What the entries that lead elsewhere do.
  struct Actions {
    std::function<void()> showSetup;
    std::function<void()> showProfiles;
    std::function<void()> openSettings;
    std::function<void()> quit;
  };

  // `server` and `monitor` outlive the view.
  MenuBarView(MenuBarServer& server, PermissionMonitor& monitor, Actions actions,
              QWidget* parent = nullptr);

  const MenuBarHeader& header() const { return *m_header; }
  // One row per missing permission, in the order of the setup items.
  std::vector<PermissionRow*> permissionRows() const;
  // The code while a tablet waits for it.
  std::optional<QString> pairingCode() const;
  std::optional<QString> errorText() const;
  const MenuBarSources& sources() const { return *m_sources; }
  const MenuBarSettings& settingsColumn() const { return *m_settings; }
  QString displaysText() const;
  QPushButton& settingsButton() const { return *m_settingsButton; }
  QPushButton& quitButton() const { return *m_quitButton; }
  QPushButton& permissionsSetupButton() const { return *m_permissionsSetup; }
  int heightForWidth(int width) const override;
  bool hasHeightForWidth() const override { return true; }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  void restyle();
  int menuWidth() const;
  void fitHeight();
  void fitSettledHeight();
  void rebuildPermissionRows(const SetupStatus& status);

  MenuBarServer& m_server;
  PermissionMonitor& m_monitor;
  Actions m_actions;
  bool m_fitPending = false;
  MenuBarHeader* m_header;
  QWidget* m_permissionBox;
  QPushButton* m_permissionsSetup;
  QWidget* m_pairingBox;
  QLabel* m_code;
  widgets::StyledLabel* m_error;
  QWidget* m_errorSign = nullptr;
  MenuBarSources* m_sources;
  MenuBarSettings* m_settings;
  ElidedLabel* m_displays;
  QPushButton* m_settingsButton;
  QPushButton* m_quitButton;
  base::Subscription m_serverSubscription;
  widgets::ModelAdapter m_monitorAdapter;
};

}  // namespace qel::host::ui
