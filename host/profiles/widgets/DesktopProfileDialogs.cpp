/*
 * Answers the profile window's questions with modal Qt dialogs parented to the active window.
 * chooseApp fetches the application list anew each time and returns the entry at the chosen row.
 * The two file methods return a path, or nothing when cancelled, with the profile file filter
 * applied.
 */
#include "profiles/widgets/DesktopProfileDialogs.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace qel::host::profiles {
namespace {

QString fileFilter() {
  //: The kind of file a profile is saved as, in the file dialogs
  return QCoreApplication::translate("ProfileDialogs", "Qel profile (*.%1)")
      .arg(QLatin1String(kProfileFileExtension));
}

std::optional<std::filesystem::path> path(const QString& chosen) {
  // A cancelled file dialog gives an empty string, which becomes nothing.
  if (chosen.isEmpty())
    return std::nullopt;
  return std::filesystem::path(chosen.toStdString());
}

}  // namespace

DesktopProfileDialogs::DesktopProfileDialogs(std::function<std::vector<ChosenApp>()> applications)
    : m_applications(std::move(applications)) {}

std::optional<ChosenApp> DesktopProfileDialogs::chooseApp(const QString& message) {
  // With no function there is an empty list, so Ok stays disabled and only Cancel can close the
  // dialog with a choice.
  const auto applications = m_applications ? m_applications() : std::vector<ChosenApp>{};
  QDialog dialog(QApplication::activeWindow());
  //: The title of the list of applications to choose from
  dialog.setWindowTitle(QCoreApplication::translate("ProfileDialogs", "Choose an App"));
  auto* column = new QVBoxLayout(&dialog);
  auto* prompt = new QLabel(message, &dialog);
  prompt->setWordWrap(true);
  column->addWidget(prompt);
  auto* list = new QListWidget(&dialog);
  for (const auto& app : applications) {
    // Each item is appended in order, so a row index is also the index into applications.
    auto* item = new QListWidgetItem(QString::fromStdString(app.name), list);
    item->setToolTip(QString::fromStdString(app.appKey));
  }
  column->addWidget(list, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  // Ok stays disabled until a row is current.
  buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
  QObject::connect(list, &QListWidget::currentRowChanged, &dialog, [buttons](int row) {
    buttons->button(QDialogButtonBox::Ok)->setEnabled(row >= 0);
  });
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  column->addWidget(buttons);
  dialog.resize(420, 480);
  // Nothing is returned when the dialog is cancelled or no row is current.
  if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0)
    return std::nullopt;
  return applications[static_cast<std::size_t>(list->currentRow())];
}

std::optional<std::filesystem::path> DesktopProfileDialogs::chooseFileToImport(
    const QString& message) {
  return path(QFileDialog::getOpenFileName(QApplication::activeWindow(), message, QDir::homePath(),
                                           fileFilter()));
}

std::optional<std::filesystem::path> DesktopProfileDialogs::chooseExportFile(
    const QString& fileName) {
  QFileDialog dialog(QApplication::activeWindow());
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(fileFilter());
  // The suffix is appended when the typed name has none.
  dialog.setDefaultSuffix(QLatin1String(kProfileFileExtension));
  dialog.setDirectory(QDir::homePath());
  // Pre-fills the suggested file name.
  dialog.selectFile(fileName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return std::nullopt;
  return path(dialog.selectedFiles().front());
}

}  // namespace qel::host::profiles
