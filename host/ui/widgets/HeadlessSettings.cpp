#include "ui/widgets/HeadlessSettings.hpp"

#include <QCoreApplication>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "widgets/Texts.hpp"

namespace qel::host::ui {

namespace {

QString translated(const char* text) {
  return QCoreApplication::translate("HeadlessSettings", text);
}

widgets::StyledLabel* caption(QVBoxLayout& column, QWidget* parent, const QString& text) {
  auto* label = new widgets::StyledLabel(widgets::TextStyle::caption, QFont::Normal, true, parent);
  label->setWordWrap(true);
  label->setText(text);
  column.addWidget(label);
  return label;
}

}  // namespace

HeadlessSettings::HeadlessSettings(SettingsService& service,
                                   std::function<bool(std::string_view)> openUrl, QWidget* parent)
    : QWidget(parent),
      m_service(service),
      m_adapter(service.headless(), *this, [this](runtime::ModelField) { update_(); }) {
  using widgets::StyledLabel;
  using widgets::TextStyle;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  auto* title = new StyledLabel(TextStyle::headline, QFont::DemiBold, false, this);
  //: Settings section title: using Qelhost on a computer with no display
  title->setText(translated("Use Without a Screen"));
  column->addWidget(title);
  //: Settings, Use Without a Screen: what the section does
  caption(*column, this,
          translated("For a computer with no display attached, such as a small desktop box: "
                     "when a tablet connects and this computer has no screen, Qelhost gives it "
                     "one shaped like the tablet."));

  //: Settings toggle: stop this computer sleeping when idle
  m_keepAvailable = new QCheckBox(translated("Keep this computer available for your tablet"), this);
  QObject::connect(m_keepAvailable, &QCheckBox::clicked,
                   [this](bool checked) { m_service.setKeepAvailable(checked); });
  column->addWidget(m_keepAvailable);
  //: Settings, under the Keep this computer available toggle
  caption(*column, this,
          translated("Stops this computer from sleeping when idle, so the tablet can always "
                     "reach it."));

  //: Settings toggle: start Qelhost when the user logs in
  m_opensAtLogin = new QCheckBox(translated("Open Qelhost at login"), this);
  QObject::connect(m_opensAtLogin, &QCheckBox::clicked, [this](bool checked) {
    m_service.setOpensAtLogin(checked);
    // The box shows what the desktop reports back, even when that is no change at all.
    update_();
  });
  column->addWidget(m_opensAtLogin);
  m_loginItemError = new StyledLabel(TextStyle::caption, QFont::Normal, false, this);
  m_loginItemError->setWordWrap(true);
  m_loginItemError->setTint(widgets::systemOrange());
  column->addWidget(m_loginItemError);

  //: Settings, Use Without a Screen: advice to turn on automatic login
  caption(*column, this,
          translated("Set this computer to log in automatically, in the desktop’s user or login "
                     "screen settings: a locked computer can’t be unlocked from the tablet."));
  //: Settings link to the desktop's own settings, where automatic login is set
  m_usersAndGroups = new QPushButton(translated("Open the Desktop’s Settings"), this);
  m_usersAndGroups->setText(widgets::literalButtonText(m_usersAndGroups->text()));
  widgets::makeLinkButton(*m_usersAndGroups);
  widgets::setButtonStyle(*m_usersAndGroups, TextStyle::caption);
  column->addWidget(m_usersAndGroups, 0, Qt::AlignLeading);
  m_settingsFailure = new StyledLabel(TextStyle::caption, QFont::Normal, false, this);
  m_settingsFailure->setWordWrap(true);
  m_settingsFailure->setTint(widgets::systemOrange());
  //: Settings, Use Without a Screen: when no program opened the desktop's settings
  m_settingsFailure->setText(
      translated("No program on this computer opens the desktop’s settings: open them from the "
                 "desktop’s menu."));
  m_settingsFailure->setVisible(false);
  column->addWidget(m_settingsFailure);
  QObject::connect(m_usersAndGroups, &QPushButton::clicked, [this, openUrl = std::move(openUrl)] {
    m_settingsFailure->setVisible(!(openUrl && openUrl(kUsersAndGroupsAddress)));
  });

  m_captureNote = new StyledLabel(TextStyle::caption, QFont::Normal, false, this);
  m_captureNote->setWordWrap(true);
  m_captureNote->setTint(widgets::systemOrange());
  //: Settings, Use Without a Screen: shown only where the desktop asks again now and then whether
  //: Qelhost may keep recording the screen
  m_captureNote->setText(translated(
      "This copy of Qelhost can’t skip the screen recording reminder: now and then the desktop "
      "asks whether Qelhost may keep recording the screen, and someone has to answer it at this "
      "computer. The copy of Qelhost published by its maker skips the reminder."));
  column->addWidget(m_captureNote);
  update_();
}

void HeadlessSettings::update_() {
  const auto& state = m_service.headless().state();
  {
    const QSignalBlocker keepBlocker(m_keepAvailable), loginBlocker(m_opensAtLogin);
    m_keepAvailable->setChecked(state.keepAvailable);
    m_opensAtLogin->setChecked(state.opensAtLogin);
  }
  m_loginItemError->setVisible(state.loginItemError.has_value());
  m_loginItemError->setText(state.loginItemError ? widgets::text(*state.loginItemError)
                                                 : QString());
  m_captureNote->setVisible(!m_service.hasPersistentContentCapture());
}

}  // namespace qel::host::ui
