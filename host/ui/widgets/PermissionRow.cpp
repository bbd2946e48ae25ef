#include "ui/widgets/PermissionRow.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "widgets/Painting.hpp"
#include "widgets/Texts.hpp"

namespace qel::host::ui {

PermissionRow::PermissionRow(SetupItem item, const SetupStatus& status, PermissionMonitor& monitor,
                             QWidget* parent)
    : QWidget(parent) {
  const auto state = status.state(item);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* header = new QHBoxLayout;
  m_symbol = new widgets::StatusSymbolView(this);
  if (state == PermissionState::needsRelaunch)
    m_symbol->setSymbol(widgets::StatusSymbol::clockwiseArrow, widgets::systemOrange(), {});
  else
    m_symbol->setSymbol(widgets::StatusSymbol::exclamation, widgets::accentRed(), {});
  header->addWidget(m_symbol, 0, Qt::AlignVCenter);
  auto* name = new widgets::StyledLabel(widgets::TextStyle::callout, QFont::Medium, false, this);
  name->setText(widgets::text(title(item)));
  header->addWidget(name, 1, Qt::AlignVCenter);
  column->addLayout(header);
  m_detail = new widgets::StyledLabel(widgets::TextStyle::caption, QFont::Normal, true, this);
  m_detail->setWordWrap(true);
  m_detail->setText(widgets::text(detail(item, status)));
  column->addWidget(m_detail);

  const auto kind =
      item == SetupItem::accessibility ? PermissionKind::accessibility : PermissionKind::screen;
  if (state == PermissionState::needsRelaunch) {
    //: Button that relaunches Qelhost
    m_button = new QPushButton(
        widgets::literalButtonText(QCoreApplication::translate("SetupRow", "Quit & Reopen")), this);
    QObject::connect(m_button, &QPushButton::clicked, [&monitor] { monitor.relaunch(); });
  } else if (state == PermissionState::stale) {
    if (item != SetupItem::localNetwork) {
      //: Setup checklist: resets the old entry and asks again
      m_button = new QPushButton(QCoreApplication::translate("SetupRow", "Repair…"), this);
      QObject::connect(m_button, &QPushButton::clicked, [&monitor, kind] { monitor.reset(kind); });
    }
  } else {
    //: Setup checklist: opens the pane for this permission
    m_button =
        new QPushButton(QCoreApplication::translate("SetupRow", "Open System Settings"), this);
    QObject::connect(m_button, &QPushButton::clicked, [&monitor, item, kind] {
      if (item == SetupItem::localNetwork)
        monitor.openSettings(item);
      else
        monitor.requestAccess(kind);
    });
  }
  if (m_button)
    column->addWidget(m_button, 0, Qt::AlignLeading);
  widgets::restyleLabels(*this);
}

}  // namespace qel::host::ui
