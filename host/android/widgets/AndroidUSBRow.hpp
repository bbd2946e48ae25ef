// The setup checklist's optional item for an Android tablet on a cable: the state with its icon
// and sentence, "Download…" while adb is missing (asking first in the download sheet), how the
// last download ended, the three steps to do once on the tablet while none is usable yet, and a
// link to the setup guide.
#pragma once

#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>

#include "android/ADBDownloadModel.hpp"
#include "android/AndroidUSBState.hpp"
#include "android/widgets/ADBDownloadSheet.hpp"
#include "widgets/ModelAdapter.hpp"
#include "widgets/StatusSymbols.hpp"

namespace qel::host::android {

class AndroidUSBRow final : public QWidget {
 public:
  // `download` outlives the row; `openUrl` opens the guide's address.
  AndroidUSBRow(AndroidUSBState state, ADBDownloadModel& download,
                std::function<void(std::string_view)> openUrl, QWidget* parent = nullptr);
  void setState(AndroidUSBState state);

  // What the row shows, for tests.
  bool needsAttention() const;
  // None when the state has no Download button.
  QPushButton* downloadButton() const { return m_download; }
  QPushButton& showHowButton() const { return *m_showHow; }
  // Empty when there is none.
  QString message() const;
  bool showsSteps() const;
  // The commands offered to copy for a tablet this user may not open; empty when not shown.
  QString permissionCommands() const;
  const widgets::StatusSymbolView& symbol() const { return *m_symbol; }
  QString sentence() const;
  // The sheet while it asks; none otherwise.
  ADBDownloadSheet* sheet() const { return m_sheet; }
  void askToDownload();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();

  AndroidUSBState m_state;
  ADBDownloadModel& m_downloadModel;
  std::function<void(std::string_view)> m_openUrl;
  widgets::StatusSymbolView* m_symbol;
  widgets::StyledLabel* m_sentence;
  QPushButton* m_download;
  QPushButton* m_showHow;
  QWidget* m_messageRow;
  widgets::StyledLabel* m_message;
  QLabel* m_messageIcon;
  QWidget* m_steps;
  // The udev rule and group for a tablet adb may not open.
  QWidget* m_permissions;
  ADBDownloadSheet* m_sheet = nullptr;
  widgets::ModelAdapter m_adapter;
};

}  // namespace qel::host::android
