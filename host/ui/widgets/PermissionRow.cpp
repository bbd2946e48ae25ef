/*
 * Builds a row once from the state known at construction; nothing here updates it afterwards. The
 * state decides both the symbol (a clockwise arrow for needsRelaunch, an exclamation otherwise)
 * and the button: relaunching for needsRelaunch, resetting for stale (but no button for the local
 * network), and otherwise copying the commands of the first remedy that has any. When none of
 * these applies the row has no button.
 */
#include "ui/widgets/PermissionRow.hpp"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "widgets/Painting.hpp"
#include "widgets/Texts.hpp"

namespace qel::host::ui {

PermissionRow::PermissionRow(SetupItem item, const SetupStatus& status, PermissionMonitor& monitor,
                             QWidget* parent)
    : QWidget(parent) {
  const auto& facts = monitor.facts();
  const auto state = shownState(item, status, facts);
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
  m_detail->setText(widgets::text(detail(item, status, facts)));
  column->addWidget(m_detail);

  // Only the stale branch uses `kind`, and every item other than accessibility maps to screen.
  const auto kind =
      item == SetupItem::accessibility ? PermissionKind::accessibility : PermissionKind::screen;
  if (state == PermissionState::needsRelaunch) {
    //: Button that relaunches Qelhost
    m_button = new QPushButton(
        widgets::literalButtonText(QCoreApplication::translate("SetupRow", "Quit & Reopen")), this);
    // The monitor is captured by reference, so it must outlive the row.
    QObject::connect(m_button, &QPushButton::clicked, [&monitor] { monitor.relaunch(); });
  } else if (state == PermissionState::stale) {
    if (item != SetupItem::localNetwork) {
      //: Setup checklist: resets the old entry and asks again
      m_button = new QPushButton(QCoreApplication::translate("SetupRow", "Repair…"), this);
      QObject::connect(m_button, &QPushButton::clicked, [&monitor, kind] { monitor.reset(kind); });
    }
  } else {
    // The first remedy with commands to run; a remedy in words only is the setup window's to show.
    for (const auto& remedy : remedies(item, status, facts)) {
      if (remedy.commands.empty())
        continue;
      //: Menu bar, a missing item: copies the commands that set it up, for a terminal
      m_button = new QPushButton(QCoreApplication::translate("CommandBox", "Copy Commands"), this);
      m_button->setToolTip(widgets::text(remedy.commands));
      QObject::connect(m_button, &QPushButton::clicked,
                       [button = m_button, commands = widgets::text(remedy.commands)] {
                         if (auto* clipboard = QGuiApplication::clipboard())
                           clipboard->setText(commands);
                         button->setText(QCoreApplication::translate("CommandBox", "Copied"));
                       });
      // Only the first remedy with commands gets a button.
      break;
    }
  }
  if (m_button)
    column->addWidget(m_button, 0, Qt::AlignLeading);
  // This runs last so that it reaches every label made above.
  widgets::restyleLabels(*this);
}

}  // namespace qel::host::ui
