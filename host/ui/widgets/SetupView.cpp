#include "ui/widgets/SetupView.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include "widgets/Texts.hpp"

namespace qel::host::ui {
namespace {

QString translated(const char* text, const char* disambiguation = nullptr, int n = -1) {
  return QCoreApplication::translate("SetupView", text, disambiguation, n);
}

bool needsRelaunch(const SetupStatus& status) {
  return status.accessibility == PermissionState::needsRelaunch ||
         status.screenRecording == PermissionState::needsRelaunch;
}

// No translation ships yet, and the program's texts are English: its preferred localisation.
constexpr char kShownLanguage[] = "en";

}  // namespace

QString setupHeadline(const SetupStatus& status) {
  if (needsRelaunch(status))
    //: Setup checklist headline when a grant needs a relaunch
    return translated("Quit and reopen Qelhost");
  if (const auto missing = static_cast<int>(status.missing().size()); missing > 0) {
    // The English plural, until a translation gives its own.
    if (missing == 1)
      return translated("One more step");
    //: Setup checklist headline: how many permissions are left (plural: “One more step”)
    return translated("%n more steps", nullptr, missing);
  }
  //: Setup checklist headline when everything is allowed
  return translated("Qelhost is ready");
}

QString setupSubtitle(const SetupStatus& status, const SetupFacts& facts) {
  if (status.accessibility == PermissionState::needsRelaunch)
    //: Setup checklist subtitle when input (and maybe more) needs a relaunch
    return translated("Qelhost uses what you just allowed once it opens again.");
  if (status.screenRecording == PermissionState::needsRelaunch)
    //: Setup checklist subtitle when screen capture needs a relaunch
    return translated("Qelhost can capture the screen once it opens again.");
  const auto missing = status.missing();
  if (missing == std::vector{SetupItem::localNetwork}) {
    if (cableReachable(facts))
      //: Setup checklist subtitle when only finding this computer over the network is missing
      return translated(
          "A tablet on the USB cable can draw now. To find this computer over Wi-Fi, see Local "
          "Network below. This window updates by itself.");
    //: Setup checklist subtitle when the network finds nothing and the cable port is not taken
    return translated(
        "No tablet can connect yet: tablets can't find this computer over Wi-Fi, and Qelhost "
        "couldn't take its USB cable port. This window updates by itself.");
  }
  if (!missing.empty())
    //: Setup checklist subtitle
    return translated(
        "This computer needs a few things set up so your tablet can draw. This window updates "
        "by itself.");
  //: Setup checklist subtitle when everything is allowed
  return translated(
      "Everything Qelhost needs is allowed. Open Qeltab or Qelbot on your tablet to "
      "connect.");
}

SetupHeaderButton setupHeaderButton(const SetupStatus& status) {
  if (needsRelaunch(status))
    return SetupHeaderButton::quitAndReopen;
  return status.missing().empty() ? SetupHeaderButton::done : SetupHeaderButton::none;
}

QString languageName(const QString& identifier) {
  const QLocale locale(identifier);
  if (locale.language() == QLocale::C)
    return identifier;
  QString name = locale.nativeLanguageName();
  // A bare language takes its territory's variant from the locale data ("American English" for
  // "en"); the language's own name is what an identifier without a territory asks for, and for
  // English that is its English name.
  if (const QString english = QLocale::languageToString(locale.language());
      !identifier.contains(u'_') && !identifier.contains(u'-') && name.contains(english))
    name = english;
  if (name.isEmpty())
    return identifier;
  return locale.toUpper(name.left(1)) + name.mid(1);
}

SetupView::SetupView(SetupServices services, runtime::Executor& main,
                     const android::AndroidUSBMonitor& android, android::ADBDownloadModel& download,
                     std::function<void()> onClose, QWidget* parent)
    : QWidget(parent),
      m_services(std::move(services)),
      m_onClose(std::move(onClose)),
      m_refresh(main, m_services.monitor),
      m_android(android),
      m_permissionsAdapter(m_services.monitor.published(), *this,
                           [this](runtime::ModelField) { update_(); }),
      m_androidAdapter(android.published(), *this,
                       [this](runtime::ModelField) { m_androidRow->setState(m_android.state()); }) {
  using widgets::StyledLabel;
  using widgets::TextStyle;
  setMinimumSize(640, 540);
  setAutoFillBackground(true);
  resize(860, 600);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(32, 26, 32, 26);
  column->setSpacing(18);

  auto* header = new QHBoxLayout;
  header->setSpacing(18);
  auto* icon = new QLabel(this);
  icon->setPixmap(widgets::applicationIcon(64));
  icon->setFixedSize(64, 64);
  header->addWidget(icon, 0, Qt::AlignVCenter);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  m_headline = new StyledLabel(TextStyle::title2, QFont::Bold, false, this);
  m_subtitle = new StyledLabel(TextStyle::body, QFont::Normal, true, this);
  m_subtitle->setWordWrap(true);
  titles->addWidget(m_headline);
  titles->addWidget(m_subtitle);
  header->addLayout(titles, 1);
  m_headerButton = new QPushButton(this);
  QObject::connect(m_headerButton, &QPushButton::clicked, [this] {
    if (setupHeaderButton(m_services.monitor.status()) == SetupHeaderButton::quitAndReopen)
      m_services.monitor.relaunch();
    else if (m_onClose)
      m_onClose();
  });
  header->addWidget(m_headerButton, 0, Qt::AlignVCenter);
  column->addLayout(header);
  // Return presses "Done", the window's default button, while it is there.
  for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* shortcut = new QShortcut(QKeySequence(key), this);
    QObject::connect(shortcut, &QShortcut::activated, [this] {
      if (m_headerButton->isVisible() &&
          setupHeaderButton(m_services.monitor.status()) == SetupHeaderButton::done)
        m_headerButton->click();
    });
  }

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* list = new QWidget(scroll);
  list->setAutoFillBackground(false);
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(18);
  for (std::size_t i = 0; i < kAllSetupItems.size(); ++i) {
    m_rows[i] = new SetupRow(kAllSetupItems[i], m_services, list);
    rows->addWidget(m_rows[i]);
  }
  m_androidRow = new android::AndroidUSBRow(
      android.state(), download, [this](std::string_view url) { openLink(url); }, list);
  rows->addWidget(m_androidRow);
  rows->addStretch(1);
  // As high as its rows at the window's width, not as their narrowest wrapping would make it:
  // the list scrolls only when its rows overflow.
  list->setMinimumHeight(1);
  scroll->setWidget(list);
  scroll->viewport()->setAutoFillBackground(false);
  column->addWidget(scroll, 1);

  auto* footer = new QHBoxLayout;
  footer->setSpacing(12);
  m_language = new StyledLabel(TextStyle::callout, QFont::Normal, true, this);
  m_language->setWordWrap(true);
  //: Setup checklist footer; the placeholder is the language Qelhost shows, e.g. “English”
  m_language->setText(translated("Language: follows the system (%1).")
                          .arg(languageName(QString::fromLatin1(kShownLanguage))));
  footer->addWidget(m_language, 1, Qt::AlignBaseline);
  //: Link to the help pages; translations name their own language, e.g. “Aide en français”
  auto* help = new QPushButton(translated("Help in English"), this);
  widgets::makeLinkButton(*help);
  widgets::setButtonStyle(*help, widgets::TextStyle::callout);
  QObject::connect(help, &QPushButton::clicked, [this] { openLink(kHelpAddress); });
  footer->addWidget(help, 0, Qt::AlignBaseline);
  column->addLayout(footer);
  m_linkFailure = new StyledLabel(TextStyle::caption, QFont::Normal, false, this);
  m_linkFailure->setWordWrap(true);
  m_linkFailure->setTint(widgets::systemOrange());
  // The address can be copied into a browser by hand.
  m_linkFailure->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_linkFailure->hide();
  column->addWidget(m_linkFailure);
  update_();
}

void SetupView::update_() {
  const auto status = m_services.monitor.status();
  m_headline->setText(setupHeadline(status));
  m_headline->setAccessibleName(m_headline->text());
  m_subtitle->setText(setupSubtitle(status, m_services.monitor.facts()));
  switch (setupHeaderButton(status)) {
    case SetupHeaderButton::none:
      m_headerButton->hide();
      break;
    case SetupHeaderButton::quitAndReopen:
      //: Button that relaunches Qelhost
      m_headerButton->setText(
          widgets::literalButtonText(QCoreApplication::translate("SetupRow", "Quit & Reopen")));
      widgets::tintButton(*m_headerButton, widgets::ButtonTint::none);
      m_headerButton->show();
      break;
    case SetupHeaderButton::done:
      //: Closes the setup window
      m_headerButton->setText(translated("Done"));
      widgets::tintButton(*m_headerButton, widgets::ButtonTint::prominent);
      m_headerButton->show();
      break;
  }
  for (auto* row : m_rows)
    row->setStatus(status, m_services.monitor.facts());
  widgets::restyleLabels(*this);
}

QString SetupView::headline() const {
  return m_headline->text();
}

QString SetupView::subtitle() const {
  return m_subtitle->text();
}

QPushButton* SetupView::headerButton() const {
  return m_headerButton->isHidden() ? nullptr : m_headerButton;
}

SetupRow& SetupView::row(SetupItem item) const {
  return *m_rows[static_cast<std::size_t>(item)];
}

QString SetupView::languageLine() const {
  return m_language->text();
}

QString SetupView::linkFailure() const {
  return m_linkFailure->isHidden() ? QString() : m_linkFailure->text();
}

void SetupView::openLink(std::string_view url) {
  const bool opened = m_services.workspace.openUrl(url);
  //: Setup checklist, when no program opened a link; the placeholder is the web address
  m_linkFailure->setText(
      translated("No program on this computer could open %1.").arg(widgets::text(url)));
  m_linkFailure->setVisible(!opened);
}

void SetupView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  m_refresh.start();
}

void SetupView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  m_refresh.stop();
}

void SetupView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
    widgets::restyleLabels(*this);
}

}  // namespace qel::host::ui
