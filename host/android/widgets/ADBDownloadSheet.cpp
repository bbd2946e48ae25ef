#include "android/widgets/ADBDownloadSheet.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "widgets/StatusSymbols.hpp"

namespace qel::host::android {
namespace {

QString translated(const char* text) {
  return QCoreApplication::translate("ADBDownloadSheet", text);
}

}  // namespace

ADBDownloadSheet::ADBDownloadSheet(std::function<void()> onCancel, std::function<void()> onDownload,
                                   QWidget* parent)
    : QDialog(parent) {
  setModal(true);
  setFixedWidth(460);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(14);
  using widgets::StyledLabel;
  using widgets::TextStyle;
  auto* heading = new StyledLabel(TextStyle::title3, QFont::Bold, false, this);
  //: Title of the sheet that asks before downloading adb from Google
  heading->setText(translated("Download Android USB support"));
  heading->setAccessibleName(heading->text());
  column->addWidget(heading);
  auto* about = new StyledLabel(TextStyle::body, QFont::Normal, false, this);
  about->setWordWrap(true);
  //: Sheet before downloading adb. The placeholder is the Platform-Tools version, e.g. 37.0.1.
  //: 'Android SDK Platform-Tools' is Google's name.
  about->setText(
      translated("For the USB cable to Android, Qelhost uses adb, Google's Android tool. "
                 "Qelhost downloads it from Google (Android SDK Platform-Tools %1), checks it "
                 "and keeps it for your account on this computer.")
          .arg(QString::fromLatin1(kPlatformToolsVersion)));
  column->addWidget(about);
  auto* licence = new QVBoxLayout;
  licence->setSpacing(4);
  auto* applies = new StyledLabel(TextStyle::body, QFont::Normal, false, this);
  applies->setWordWrap(true);
  //: Sheet before downloading adb, above the licence's web address. 'Android SDK License
  //: Agreement' is Google's name.
  applies->setText(translated("Google's Android SDK License Agreement applies to adb:"));
  licence->addWidget(applies);
  auto* link = new QLabel(this);
  const QString address = QString::fromLatin1(kLicenceAddress);
  link->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(address));
  link->setTextFormat(Qt::RichText);
  link->setOpenExternalLinks(true);
  link->setObjectName(QStringLiteral("licence"));
  licence->addWidget(link);
  column->addLayout(licence);
  auto* question = new StyledLabel(TextStyle::body, QFont::Normal, false, this);
  //: Sheet before downloading adb: the question its Download button answers
  question->setText(translated("Download it now?"));
  column->addWidget(question);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  //: Sheet before downloading adb: closes it without downloading
  m_cancel = new QPushButton(translated("Cancel"), this);
  //: Sheet before downloading adb: downloads adb from Google
  m_download = new QPushButton(translated("Download"), this);
  m_download->setDefault(true);
  m_download->setAutoDefault(true);
  m_cancel->setAutoDefault(false);
  buttons->addWidget(m_cancel);
  buttons->addWidget(m_download);
  column->addLayout(buttons);
  // Escape and the window's close button cancel, as the Cancel button does.
  QObject::connect(this, &QDialog::rejected, [onCancel] {
    if (onCancel)
      onCancel();
  });
  QObject::connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
  QObject::connect(m_download, &QPushButton::clicked, [this, onDownload] {
    accept();
    if (onDownload)
      onDownload();
  });
  widgets::restyleLabels(*this);
}

void ADBDownloadSheet::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
    widgets::restyleLabels(*this);
}

}  // namespace qel::host::android
