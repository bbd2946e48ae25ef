#include "android/widgets/AndroidUSBRow.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include "widgets/CommandBox.hpp"
#include "widgets/Painting.hpp"
#include "widgets/Texts.hpp"

namespace qel::host::android {
namespace {

using Kind = AndroidUSBState::Kind;

QString translated(const char* text) {
  return QCoreApplication::translate("AndroidUSBRow", text);
}

bool redState(Kind kind) {
  return kind == Kind::debuggingOff || kind == Kind::unauthorized || kind == Kind::offline ||
         kind == Kind::heldByOtherADB || kind == Kind::noPermissions;
}

// A small warning or check mark beside the download message.
class MessageIcon final : public QLabel {
 public:
  using QLabel::QLabel;
  bool check = false;
  QColor colour;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (!check) {
      widgets::paintSymbol(painter, widgets::Symbol::warningTriangle, box, colour);
      return;
    }
    painter.setPen(QPen(colour, 1.4));
    painter.drawEllipse(box);
    const double s = box.width(), x = box.left(), y = box.top();
    painter.drawPolyline(QPolygonF{
        {x + s * 0.28, y + s * 0.52}, {x + s * 0.44, y + s * 0.68}, {x + s * 0.73, y + s * 0.35}});
  }
};

}  // namespace

AndroidUSBRow::AndroidUSBRow(AndroidUSBState state, ADBDownloadModel& download,
                             std::function<void(std::string_view)> openUrl, QWidget* parent)
    : QWidget(parent),
      m_state(std::move(state)),
      m_downloadModel(download),
      m_openUrl(std::move(openUrl)),
      m_adapter(download.published(), *this, [this](runtime::ModelField) { rebuild(); }) {
  setObjectName(QStringLiteral("androidUSB"));
  using widgets::StyledLabel;
  using widgets::TextStyle;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 14, 18, 14);
  column->setSpacing(12);
  auto* header = new QHBoxLayout;
  header->setSpacing(14);
  m_symbol = new widgets::StatusSymbolView(this);
  header->addWidget(m_symbol, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* heading = new StyledLabel(TextStyle::headline, QFont::DemiBold, false, this);
  //: Setup checklist: the optional item for an Android tablet on a cable
  heading->setText(translated("Android tablet over USB"));
  m_sentence = new StyledLabel(TextStyle::callout, QFont::Normal, true, this);
  m_sentence->setWordWrap(true);
  texts->addWidget(heading);
  texts->addWidget(m_sentence);
  header->addLayout(texts, 1);
  header->addSpacing(8);
  m_download = new QPushButton(this);
  QObject::connect(m_download, &QPushButton::clicked, [this] { askToDownload(); });
  header->addWidget(m_download, 0, Qt::AlignVCenter);
  //: Setup checklist button: opens the setup guide's Android USB section
  m_showHow = new QPushButton(translated("Show how"), this);
  m_showHow->setAutoFillBackground(false);
  QObject::connect(m_showHow, &QPushButton::clicked, [this] {
    if (m_openUrl)
      m_openUrl(kAndroidGuideAddress);
  });
  header->addWidget(m_showHow, 0, Qt::AlignVCenter);
  column->addLayout(header);

  m_messageRow = new QWidget(this);
  auto* message = new QHBoxLayout(m_messageRow);
  message->setContentsMargins(44, 0, 0, 0);
  message->setSpacing(6);
  m_messageIcon = new MessageIcon(m_messageRow);
  m_messageIcon->setFixedSize(14, 14);
  message->addWidget(m_messageIcon, 0, Qt::AlignTop);
  m_message = new StyledLabel(TextStyle::callout, QFont::Normal, false, m_messageRow);
  m_message->setWordWrap(true);
  m_message->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  message->addWidget(m_message, 1);
  column->addWidget(m_messageRow);

  m_steps = new QWidget(this);
  auto* steps = new QVBoxLayout(m_steps);
  steps->setContentsMargins(44, 0, 0, 0);
  steps->setSpacing(6);
  auto* once = new StyledLabel(TextStyle::callout, QFont::DemiBold, false, m_steps);
  //: Setup checklist, Android USB row: above the steps done on the tablet
  once->setText(translated("On the tablet, once:"));
  steps->addWidget(once);
  const QString stepTexts[] = {
      //: Setup checklist, Android USB step 1. Android's own setting names.
      translated("Settings › About tablet: tap Build number seven times (Samsung: under Software "
                 "information)."),
      //: Setup checklist, Android USB step 2. Android's and Samsung's own setting names.
      translated("Settings › Developer options: turn on USB debugging. On Samsung with One UI 6 or "
                 "later, turn off Auto Blocker first."),
      //: Setup checklist, Android USB step 3. “Allow USB debugging?” is Android's prompt.
      translated(
          "Plug the tablet into this computer with a data cable, then tap Allow on “Allow USB "
          "debugging?”."),
  };
  int number = 1;
  for (const auto& stepText : stepTexts) {
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    auto* digit = new StyledLabel(TextStyle::callout, QFont::DemiBold, true, m_steps);
    digit->setText(QLocale().toString(number++));
    digit->setAccessibleName({});
    line->addWidget(digit, 0, Qt::AlignTop);
    auto* body = new StyledLabel(TextStyle::callout, QFont::Normal, false, m_steps);
    body->setWordWrap(true);
    body->setText(stepText);
    line->addWidget(body, 1);
    steps->addLayout(line);
  }
  auto* elsewhere = new StyledLabel(TextStyle::caption, QFont::Normal, true, m_steps);
  //: Setup checklist, Android USB row: where the tablet app has the same guide
  elsewhere->setText(
      translated("Qelbot shows these steps with live status: Help › Connect by USB."));
  elsewhere->setWordWrap(true);
  steps->addWidget(elsewhere);
  column->addWidget(m_steps);

  m_permissions = new QWidget(this);
  auto* permissions = new QVBoxLayout(m_permissions);
  permissions->setContentsMargins(44, 0, 0, 0);
  permissions->setSpacing(6);
  auto* why = new StyledLabel(TextStyle::callout, QFont::Normal, false, m_permissions);
  why->setWordWrap(true);
  //: Setup checklist, Android USB row: above the commands that let this user open the tablet
  why->setText(translated("On this computer, once (then log out and in again):"));
  permissions->addWidget(why);
  permissions->addWidget(new widgets::CommandBox(
      QString::fromUtf8(kAndroidUdevCommands.data(),
                        static_cast<qsizetype>(kAndroidUdevCommands.size())),
      m_permissions));
  column->addWidget(m_permissions);
  rebuild();
}

void AndroidUSBRow::setState(AndroidUSBState state) {
  m_state = std::move(state);
  rebuild();
}

bool AndroidUSBRow::needsAttention() const {
  const auto kind = m_state.kind();
  return kind != Kind::connected && kind != Kind::noADB && kind != Kind::none;
}

QString AndroidUSBRow::message() const {
  return m_messageRow->isHidden() ? QString() : m_message->text();
}

bool AndroidUSBRow::showsSteps() const {
  return !m_steps->isHidden();
}

QString AndroidUSBRow::permissionCommands() const {
  if (m_permissions->isHidden())
    return {};
  // The box has no meta-object of its own: found as the frame it is, by its name.
  const auto* box =
      dynamic_cast<const widgets::CommandBox*>(m_permissions->findChild<QFrame*>("commands"));
  return box ? box->commands() : QString();
}

QString AndroidUSBRow::sentence() const {
  return m_sentence->text();
}

void AndroidUSBRow::askToDownload() {
  if (m_sheet)
    return;
  m_sheet = new ADBDownloadSheet(
      [this] {
        if (m_sheet)
          m_sheet->deleteLater();
        m_sheet = nullptr;
      },
      [this] {
        if (m_sheet)
          m_sheet->deleteLater();
        m_sheet = nullptr;
        m_downloadModel.downloadADB();
      },
      this);
  m_sheet->setLayoutDirection(layoutDirection());
  m_sheet->setWindowModality(Qt::WindowModal);
  m_sheet->open();
}

void AndroidUSBRow::rebuild() {
  const auto kind = m_state.kind();
  const auto& download = m_downloadModel.published().state();
  m_sentence->setText(widgets::text(stateText(m_state)));
  switch (kind) {
    case Kind::needsADB:
      //: Setup checklist status of the Android USB item, for screen readers, when a tablet is
      //: plugged in and Qelhost has no adb yet. adb is Android's debugging tool; not translated.
      m_symbol->setSymbol(widgets::StatusSymbol::exclamation, widgets::accentRed(),
                          translated("Needs adb"));
      break;
    case Kind::debuggingOff:
    case Kind::unauthorized:
    case Kind::offline:
      //: Setup checklist status of the Android USB item, for screen readers
      m_symbol->setSymbol(widgets::StatusSymbol::exclamation, widgets::accentRed(),
                          translated("Needs a step on the tablet"));
      break;
    case Kind::noPermissions:
    case Kind::heldByOtherADB:
      //: Setup checklist status of the Android USB item, for screen readers, when this computer
      //: keeps adb from the tablet (USB rights, or another adb such as Android Studio's)
      m_symbol->setSymbol(widgets::StatusSymbol::exclamation, widgets::accentRed(),
                          translated("Needs a step on this computer"));
      break;
    case Kind::connected:
      //: Setup checklist status of the Android USB item, for screen readers
      m_symbol->setSymbol(widgets::StatusSymbol::checkmark, widgets::systemGreen(),
                          translated("Connected"));
      break;
    case Kind::noADB:
    case Kind::none:
      //: Setup checklist status of the Android USB item, for screen readers
      m_symbol->setSymbol(widgets::StatusSymbol::cable, {}, translated("Optional"));
      break;
  }

  const bool offered = kind == Kind::needsADB || kind == Kind::noADB || download.isDownloading;
  m_download->setVisible(offered);
  m_download->setEnabled(!download.isDownloading);
  m_download->setText(download.isDownloading
                          //: Setup checklist, Android USB row: the Download button while adb
                          //: downloads (it can't be pressed meanwhile)
                          ? translated("Downloading…")
                          //: Setup checklist button, Android USB row: downloads adb from Google
                          //: after showing its licence
                          : translated("Download…"));
  widgets::tintButton(*m_download, widgets::ButtonTint::prominent);
  widgets::tintButton(*m_showHow,
                      redState(kind) ? widgets::ButtonTint::red : widgets::ButtonTint::none);

  QString message;
  if (download.lastResult) {
    switch (*download.lastResult) {
      case ADBDownloadResult::networkFailed:
        //: Setup checklist, Android USB row, when the adb download from Google failed (no
        //: connection, server error)
        message = translated(
            "Qelhost couldn't download adb from Google. Check this computer's internet "
            "connection, then try again.");
        break;
      case ADBDownloadResult::checksumMismatch:
        //: Setup checklist, Android USB row, when the downloaded file wasn't the expected one
        //: (its checksum didn't match) and was thrown away
        message = translated(
            "The download wasn't the adb Qelhost expects, so Qelhost didn't keep it. "
            "Try again later.");
        break;
      case ADBDownloadResult::writeFailed:
        //: Setup checklist, Android USB row, when adb downloaded but couldn't be saved in its
        //: folder or didn't run there. The placeholder is that folder.
        message = translated(
                      "Qelhost couldn't set up adb in %1, so the cable still can't work. Try "
                      "again.")
                      .arg(m_downloadModel.destination().empty()
                               //: Setup checklist, Android USB row: the folder adb goes to
                               ? translated("Qelhost's data folder")
                               : QString::fromStdString(m_downloadModel.destination().string()));
        break;
      case ADBDownloadResult::installed:
        if (kind == Kind::noADB || kind == Kind::none)
          //: Setup checklist, Android USB row, after adb downloaded and Qelhost found it
          message = translated(
              "adb is ready. Plug in your Android tablet or phone with USB debugging on.");
        break;
    }
  }
  m_messageRow->setVisible(!message.isEmpty());
  m_message->setText(message);
  const bool installed = download.lastResult == ADBDownloadResult::installed;
  auto* icon = static_cast<MessageIcon*>(m_messageIcon);
  icon->check = installed;
  icon->colour = installed ? widgets::systemGreen() : widgets::systemOrange();
  m_message->setTint(icon->colour);

  m_steps->setVisible(kind == Kind::needsADB || kind == Kind::debuggingOff || kind == Kind::noADB ||
                      kind == Kind::none);
  m_permissions->setVisible(kind == Kind::noPermissions);
  update();
}

void AndroidUSBRow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
    widgets::restyleLabels(*this);
}

void AndroidUSBRow::paintEvent(QPaintEvent*) {
  widgets::paintCard(*this, needsAttention());
}

}  // namespace qel::host::android
