#include "ui/widgets/SetupRow.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "widgets/CommandBox.hpp"
#include "widgets/Painting.hpp"
#include "widgets/Texts.hpp"

namespace qel::host::ui {
namespace {

QString translated(const char* text) {
  return QCoreApplication::translate("SetupRow", text);
}

// Out of its place in the row at once, deleted once control is back in the event loop: the button
// may be the one whose click changed the state the row is rebuilt for. The row keeps it until
// then, so a row closed before the event loop runs again still deletes it.
void discard(QWidget* widget, QWidget& row) {
  widget->hide();
  widget->setParent(&row);
  widget->deleteLater();
}

}  // namespace

SetupRow::SetupRow(SetupItem item, SetupServices services, QWidget* parent)
    : QWidget(parent), m_item(item), m_services(std::move(services)) {
  setObjectName(
      QString::fromLatin1(rawValue(item).data(), static_cast<qsizetype>(rawValue(item).size())));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 14, 18, 14);
  column->setSpacing(14);
  auto* top = new QHBoxLayout;
  top->setSpacing(14);
  m_symbol = new widgets::StatusSymbolView(this);
  top->addWidget(m_symbol, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  m_title = new widgets::StyledLabel(widgets::TextStyle::headline, QFont::DemiBold, false, this);
  m_detail = new widgets::StyledLabel(widgets::TextStyle::callout, QFont::Normal, true, this);
  m_detail->setWordWrap(true);
  m_facts = new widgets::StyledLabel(widgets::TextStyle::callout, QFont::Normal, true, this);
  m_facts->setWordWrap(true);
  texts->addWidget(m_title);
  texts->addWidget(m_detail);
  texts->addWidget(m_facts);
  top->addLayout(texts, 1);
  top->addSpacing(8);
  m_trailing = new QWidget(this);
  auto* trailing = new QHBoxLayout(m_trailing);
  trailing->setContentsMargins(0, 0, 0, 0);
  trailing->setSpacing(8);
  top->addWidget(m_trailing, 0, Qt::AlignVCenter);
  column->addLayout(top);
  m_help = new QWidget(this);
  column->addWidget(m_help);
  setStatus({});
}

QPushButton* SetupRow::addButton(const QString& text, widgets::ButtonTint tint) {
  auto* button = new QPushButton(widgets::literalButtonText(text), m_trailing);
  widgets::tintButton(*button, tint);
  m_trailing->layout()->addWidget(button);
  return button;
}

void SetupRow::setStatus(const SetupStatus& status, const SetupFacts& facts) {
  const auto state = shownState(m_item, status, facts);
  m_attention = state && *state != PermissionState::granted;
  // Input without the pen's device works, with the pen as a mouse: not red, not green either.
  const bool penMissing = m_item == SetupItem::accessibility && !penDone(facts);
  m_done = state == PermissionState::granted && !penMissing;
  m_title->setText(widgets::text(title(m_item)));
  m_detail->setText(widgets::text(detail(m_item, status, facts)));
  const std::string factsLine = m_item == SetupItem::accessibility  ? penLine(facts)
                                : m_item == SetupItem::localNetwork ? portsLine(facts)
                                                                    : std::string();
  m_facts->setText(widgets::text(factsLine));
  m_facts->setVisible(!factsLine.empty());
  QString spoken = m_title->text() + QStringLiteral(", ") + m_detail->text();
  if (!factsLine.empty())
    spoken += QLatin1Char(' ') + m_facts->text();
  m_title->setAccessibleName(spoken);

  //: Setup checklist status, for screen readers
  if (!state)
    m_symbol->setSymbol(widgets::StatusSymbol::spinner, {}, translated("Checking"));
  else if (m_done)
    m_symbol->setSymbol(widgets::StatusSymbol::checkmark, widgets::systemGreen(),
                        translated("Allowed"));
  else if (*state == PermissionState::granted)
    //: Setup checklist status, for screen readers: input works, the pen's pressure does not
    m_symbol->setSymbol(widgets::StatusSymbol::exclamation, widgets::systemOrange(),
                        translated("Works, without pen pressure"));
  else if (*state == PermissionState::needsRelaunch)
    m_symbol->setSymbol(widgets::StatusSymbol::clockwiseArrow, widgets::systemOrange(),
                        translated("Allowed, needs a relaunch"));
  else
    m_symbol->setSymbol(widgets::StatusSymbol::exclamation, widgets::accentRed(),
                        translated("Not allowed"));

  for (auto* old : m_trailing->findChildren<QPushButton*>())
    discard(old, *this);
  const auto kind =
      m_item == SetupItem::accessibility ? PermissionKind::accessibility : PermissionKind::screen;
  auto& monitor = m_services.monitor;
  if (state == PermissionState::stale && m_item != SetupItem::localNetwork) {
    //: Setup checklist: resets the old entry and asks again
    auto* repair = addButton(translated("Repair…"), widgets::ButtonTint::red);
    QObject::connect(repair, &QPushButton::clicked, [&monitor, kind] { monitor.reset(kind); });
  } else if (state == PermissionState::needsRelaunch) {
    //: Button that relaunches Qelhost
    auto* button = addButton(translated("Quit & Reopen"), widgets::ButtonTint::orange);
    QObject::connect(button, &QPushButton::clicked, [&monitor] { monitor.relaunch(); });
  }
  m_trailing->setVisible(!m_trailing->findChildren<QPushButton*>().isEmpty());

  // The remedies, rebuilt: each one's words, and its commands to copy.
  delete m_help->layout();
  for (auto* child : m_help->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    discard(child, *this);
  const auto list = remedies(m_item, status, facts);
  m_help->setVisible(!list.empty());
  if (!list.empty()) {
    auto* steps = new QVBoxLayout(m_help);
    steps->setContentsMargins(44, 0, 0, 0);
    steps->setSpacing(6);
    for (const auto& remedy : list) {
      auto* words =
          new widgets::StyledLabel(widgets::TextStyle::callout, QFont::Normal, false, m_help);
      words->setWordWrap(true);
      words->setText(widgets::text(remedy.text));
      steps->addWidget(words);
      if (!remedy.commands.empty())
        steps->addWidget(new widgets::CommandBox(widgets::text(remedy.commands), m_help));
    }
  }
  if (auto* root = window())
    widgets::restyleLabels(*root);
  update();
}

std::vector<QPushButton*> SetupRow::buttons() const {
  std::vector<QPushButton*> found;
  for (auto* button : m_trailing->findChildren<QPushButton*>())
    found.push_back(button);
  return found;
}

QString SetupRow::detailText() const {
  return m_detail->text();
}

bool SetupRow::showsHelp() const {
  return !m_help->isHidden();
}

QStringList SetupRow::commands() const {
  QStringList found;
  // The box has no meta-object of its own: found as the frame it is, by its name.
  for (auto* frame : m_help->findChildren<QFrame*>(QStringLiteral("commands")))
    if (const auto* box = dynamic_cast<const widgets::CommandBox*>(frame))
      found << box->commands();
  return found;
}

void SetupRow::paintEvent(QPaintEvent*) {
  widgets::paintCard(*this, m_attention);
}

}  // namespace qel::host::ui
