// A permission still missing, as the menu bar window lists it: the symbol and title, why it
// matters in its state, and the one button that moves it forward.
#pragma once

#include <QPushButton>
#include <QWidget>

#include "ui/PermissionMonitor.hpp"
#include "widgets/StatusSymbols.hpp"

namespace qel::host::ui {

class PermissionRow final : public QWidget {
 public:
  // `monitor` outlives the row.
  PermissionRow(SetupItem item, const SetupStatus& status, PermissionMonitor& monitor,
                QWidget* parent = nullptr);

  // None for a row without a button: nothing on this computer helps in its state, or the local
  // network is stale.
  QPushButton* button() const { return m_button; }
  const widgets::StatusSymbolView& symbol() const { return *m_symbol; }
  QString detailText() const { return m_detail->text(); }

 private:
  widgets::StatusSymbolView* m_symbol;
  widgets::StyledLabel* m_detail;
  QPushButton* m_button = nullptr;
};

}  // namespace qel::host::ui
