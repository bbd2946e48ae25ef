#include "ui/widgets/SetupRow.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

#include "widgets/Painting.hpp"
#include "widgets/Texts.hpp"

namespace qel::host::ui {
namespace {

QString translated(const char* text) {
  return QCoreApplication::translate("SetupRow", text);
}

// Out of the row at once, deleted once control is back in the event loop: the button may be the
// one whose click changed the state the row is rebuilt for.
void discard(QWidget* widget) {
  widget->hide();
  widget->setParent(nullptr);
  widget->deleteLater();
}

// The tile a person drags into the settings' list: it carries the program's file.
class DragTile final : public QFrame {
 public:
  DragTile(const std::filesystem::path& application, const QString& instruction, QWidget* parent)
      : QFrame(parent), m_application(application) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 0, 14, 0);
    layout->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setPixmap(widgets::applicationIcon(26));
    icon->setFixedSize(26, 26);
    layout->addWidget(icon);
    auto* label = new widgets::StyledLabel(widgets::TextStyle::callout, QFont::Normal, false, this);
    label->setText(instruction);
    layout->addWidget(label);
    setMinimumHeight(46);
    setCursor(Qt::OpenHandCursor);
    setAccessibleName(instruction);
    //: VoiceOver hint for the draggable Qelhost icon
    setAccessibleDescription(
        translated("Drag into the list in System Settings, or use Show Qelhost in Finder"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(widgets::accentRed(0.4), 1));
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  }
  void mousePressEvent(QMouseEvent* event) override { m_pressedAt = event->position().toPoint(); }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - m_pressedAt).manhattanLength() <
            QApplication::startDragDistance())
      return;
    auto* drag = new QDrag(this);
    auto* carried = new QMimeData;
    carried->setUrls({QUrl::fromLocalFile(QString::fromStdString(m_application.string()))});
    drag->setMimeData(carried);
    drag->setPixmap(widgets::applicationIcon(26));
    drag->exec(Qt::CopyAction | Qt::LinkAction);
  }

 private:
  std::filesystem::path m_application;
  QPoint m_pressedAt;
};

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
  texts->addWidget(m_title);
  texts->addWidget(m_detail);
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

void SetupRow::setStatus(const SetupStatus& status) {
  const auto state = status.state(m_item);
  m_attention = state && *state != PermissionState::granted;
  m_title->setText(widgets::text(title(m_item)));
  m_detail->setText(widgets::text(detail(m_item, status)));
  m_title->setAccessibleName(m_title->text() + QStringLiteral(", ") + m_detail->text());

  //: Setup checklist status, for VoiceOver
  if (!state)
    m_symbol->setSymbol(widgets::StatusSymbol::spinner, {}, translated("Checking"));
  else if (*state == PermissionState::granted)
    m_symbol->setSymbol(widgets::StatusSymbol::checkmark, widgets::systemGreen(),
                        translated("Allowed"));
  else if (*state == PermissionState::needsRelaunch)
    m_symbol->setSymbol(widgets::StatusSymbol::clockwiseArrow, widgets::systemOrange(),
                        translated("Allowed, needs a relaunch"));
  else
    m_symbol->setSymbol(widgets::StatusSymbol::exclamation, widgets::accentRed(),
                        translated("Not allowed"));

  for (auto* old : m_trailing->findChildren<QPushButton*>())
    discard(old);
  const auto kind =
      m_item == SetupItem::accessibility ? PermissionKind::accessibility : PermissionKind::screen;
  auto& monitor = m_services.monitor;
  const auto item = m_item;
  //: Setup checklist: opens the pane for this permission
  const QString open = translated("Open System Settings");
  if (state == PermissionState::notGranted) {
    auto* button = addButton(open, widgets::ButtonTint::red);
    button->setAccessibleDescription(widgets::text(panePath(m_item)));
    QObject::connect(button, &QPushButton::clicked, [&monitor, item, kind] {
      if (item == SetupItem::localNetwork)
        monitor.openSettings(item);
      else
        monitor.requestAccess(kind);
    });
  } else if (state == PermissionState::stale) {
    auto* button = addButton(open, widgets::ButtonTint::none);
    QObject::connect(button, &QPushButton::clicked,
                     [&monitor, item] { monitor.openSettings(item); });
    if (m_item != SetupItem::localNetwork) {
      //: Setup checklist: resets the old entry and asks again
      auto* repair = addButton(translated("Repair…"), widgets::ButtonTint::red);
      QObject::connect(repair, &QPushButton::clicked, [&monitor, kind] { monitor.reset(kind); });
    }
  } else if (state == PermissionState::needsRelaunch) {
    //: Button that relaunches Qelhost
    auto* button = addButton(translated("Quit & Reopen"), widgets::ButtonTint::orange);
    QObject::connect(button, &QPushButton::clicked, [&monitor] { monitor.relaunch(); });
  }
  m_trailing->setVisible(!m_trailing->findChildren<QPushButton*>().isEmpty());

  // The help block, rebuilt.
  delete m_help->layout();
  for (auto* child : m_help->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    discard(child);
  m_dragTile = nullptr;
  const bool help = state == PermissionState::notGranted || state == PermissionState::stale;
  m_help->setVisible(help);
  if (help) {
    auto* indent = new QHBoxLayout(m_help);
    indent->setContentsMargins(44, 0, 0, 0);
    indent->setSpacing(14);
    auto* path = new widgets::StyledLabel(widgets::TextStyle::caption, QFont::Normal, true, m_help);
    path->setText(widgets::text(panePath(m_item)));
    path->setWordWrap(true);
    if (m_item == SetupItem::localNetwork) {
      auto* steps = new QVBoxLayout;
      steps->setSpacing(2);
      auto* instructionLabel =
          new widgets::StyledLabel(widgets::TextStyle::callout, QFont::Normal, false, m_help);
      instructionLabel->setText(widgets::text(instruction(m_item)));
      steps->addWidget(instructionLabel);
      steps->addWidget(path);
      indent->addLayout(steps, 1);
    } else {
      m_dragTile = new DragTile(m_services.application, widgets::text(instruction(m_item)), m_help);
      indent->addWidget(m_dragTile, 0, Qt::AlignVCenter);
      auto* side = new QVBoxLayout;
      side->setSpacing(4);
      side->addWidget(path);
      //: Setup checklist: reveals the app, the button equivalent of dragging its icon
      auto* reveal = new QPushButton(translated("Show Qelhost in Finder"), m_help);
      widgets::makeLinkButton(*reveal);
      widgets::setButtonStyle(*reveal, widgets::TextStyle::caption);
      QObject::connect(reveal, &QPushButton::clicked, [services = m_services] {
        services.workspace.revealInFileManager(services.application);
      });
      side->addWidget(reveal, 0, Qt::AlignLeading);
      indent->addLayout(side, 1);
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

bool SetupRow::showsDragTile() const {
  return m_dragTile != nullptr;
}

void SetupRow::paintEvent(QPaintEvent*) {
  widgets::paintCard(*this, m_attention);
}

}  // namespace qel::host::ui
