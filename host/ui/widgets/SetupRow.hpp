// One permission of the setup checklist: its status symbol, title and explanation, the one action
// that helps in its state, and, while it is not allowed, what to do in the settings (for input
// and screen recording a tile to drag into the settings' list, and a way to show the program in
// the file manager instead).
#pragma once

#include <QFrame>
#include <QPushButton>
#include <filesystem>
#include <vector>

#include "platform/Workspace.hpp"
#include "ui/PermissionMonitor.hpp"
#include "widgets/StatusSymbols.hpp"

namespace qel::host::ui {

// What the checklist's actions reach: the monitor, the desktop, and the program's file (dragged
// into the settings, shown in the file manager).
struct SetupServices {
  PermissionMonitor& monitor;
  platform::Workspace& workspace;
  std::filesystem::path application;
};

class SetupRow final : public QWidget {
 public:
  SetupRow(SetupItem item, SetupServices services, QWidget* parent = nullptr);
  // Rebuilds the row for the status as it stands now.
  void setStatus(const SetupStatus& status);

  SetupItem item() const { return m_item; }
  bool needsAttention() const { return m_attention; }
  // What the row shows, for tests: the trailing buttons in order, the detail text, the symbol,
  // and whether the help block (and, in it, the drag tile) is there.
  std::vector<QPushButton*> buttons() const;
  QString detailText() const;
  const widgets::StatusSymbolView& symbol() const { return *m_symbol; }
  bool showsHelp() const;
  bool showsDragTile() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPushButton* addButton(const QString& text, widgets::ButtonTint tint);

  SetupItem m_item;
  SetupServices m_services;
  bool m_attention = false;
  widgets::StatusSymbolView* m_symbol;
  widgets::StyledLabel* m_title;
  widgets::StyledLabel* m_detail;
  QWidget* m_trailing;
  QWidget* m_help;
  QWidget* m_dragTile = nullptr;
};

}  // namespace qel::host::ui
