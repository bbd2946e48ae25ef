// Asks before adb is downloaded, and names the licence that applies to it.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <functional>

namespace qel::host::android {

// The Platform-Tools version the sheet names, and the addresses behind the row's links.
inline constexpr char kPlatformToolsVersion[] = "37.0.1";
inline constexpr char kLicenceAddress[] = "https://developer.android.com/studio/terms";
inline constexpr char kAndroidGuideAddress[] = "https://qelhost.app/setup#android-usb";

class ADBDownloadSheet final : public QDialog {
 public:
  ADBDownloadSheet(std::function<void()> onCancel, std::function<void()> onDownload,
                   QWidget* parent = nullptr);
  QPushButton& cancelButton() const { return *m_cancel; }
  QPushButton& downloadButton() const { return *m_download; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QPushButton* m_cancel;
  QPushButton* m_download;
};

}  // namespace qel::host::android
