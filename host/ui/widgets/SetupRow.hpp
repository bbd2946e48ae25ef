// One item of the setup checklist: its status symbol, title and explanation with the facts of
// this desktop behind it (the pen's device, the listening ports), the one action that helps in
// its state, and what a person can do about it on this computer: each remedy's words, with the
// commands to copy where commands do it.
#pragma once

#include <QFrame>
#include <QPushButton>
#include <filesystem>
#include <vector>

#include "platform/Workspace.hpp"
#include "ui/PermissionMonitor.hpp"
#include "widgets/StatusSymbols.hpp"

namespace qel::host::ui {

// What the checklist's actions reach: the monitor, the desktop, and the program's file.
struct SetupServices {
  PermissionMonitor& monitor;
  platform::Workspace& workspace;
  std::filesystem::path application;
};

class SetupRow final : public QWidget {
 public:
  SetupRow(SetupItem item, SetupServices services, QWidget* parent = nullptr);
  // Rebuilds the row for the status and facts as they stand now.
  void setStatus(const SetupStatus& status, const SetupFacts& facts = {});

  SetupItem item() const { return m_item; }
  bool needsAttention() const { return m_attention; }
  // Green: nothing is left to do here.
  bool done() const { return m_done; }
  // What the row shows, for tests: the trailing buttons in order, the detail text, the symbol,
  // whether the help block is there, and the commands its remedies offer to copy.
  std::vector<QPushButton*> buttons() const;
  QString detailText() const;
  const widgets::StatusSymbolView& symbol() const { return *m_symbol; }
  bool showsHelp() const;
  QStringList commands() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPushButton* addButton(const QString& text, widgets::ButtonTint tint);

  SetupItem m_item;
  SetupServices m_services;
  bool m_attention = false;
  bool m_done = false;
  widgets::StatusSymbolView* m_symbol;
  widgets::StyledLabel* m_title;
  widgets::StyledLabel* m_detail;
  QWidget* m_trailing;
  widgets::StyledLabel* m_facts;
  QWidget* m_help;
};

}  // namespace qel::host::ui
