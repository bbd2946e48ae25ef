// The settings window's content: the four global shortcuts with their recorders, the size of the
// quick-stamp area, and the settings for using the machine without a screen. (The tablets'
// quality, pairing code, paired devices and Fit button are the menu window's.) Every value shown is
// read live from the service, so a change made elsewhere redraws it.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <QToolButton>
#include <QWidget>
#include <array>
#include <functional>
#include <string_view>

#include "platform/KeyboardLayouts.hpp"
#include "ui/SettingsModel.hpp"
#include "ui/widgets/HeadlessSettings.hpp"
#include "widgets/KeyMonitor.hpp"
#include "widgets/ModelAdapter.hpp"
#include "widgets/StatusSymbols.hpp"

namespace qel::host::ui {

// The stepper bounds and step of the quick-stamp fields; a typed value is kept unclamped.
inline constexpr double kStampWidthMin = 200, kStampHeightMin = 150, kStampSideMax = 4000,
                        kStampStep = 20;

// One side of the quick-stamp area: a number field in the user's locale and a stepper.
struct StampSideControls {
  QLineEdit* field = nullptr;
  QToolButton* up = nullptr;
  QToolButton* down = nullptr;
};

class SettingsView final : public QWidget {
 public:
  // The service and the translator outlive the view; `openUrl` opens an address on the desktop and
  // says whether a program took it.
  SettingsView(SettingsService& service, platform::KeyTranslator& keys,
               std::function<bool(std::string_view)> openUrl, QWidget* parent = nullptr);
  ~SettingsView() override;

  ShortcutRecorder& recorder() { return m_recorder; }
  // Whether the program's key presses are being watched for a recording.
  bool watchingKeys() const { return !m_keyMonitor.isNull(); }

  QPushButton& shortcutButton(settings::HotKeyAction action) const;
  QString recorderLine() const;
  bool recorderLineIsError() const;
  QPushButton& restoreDefaults() const { return *m_restoreDefaults; }
  QString stampCaption() const;
  const StampSideControls& stampWidth() const { return m_width; }
  const StampSideControls& stampHeight() const { return m_height; }
  QPushButton& sizeButton(std::size_t index) const { return *m_sizeButtons.at(index); }
  HeadlessSettings& headless() const { return *m_headless; }
  // The whole content without scrolling, at the window's usual width.
  QSize sizeHint() const override;
  // Whether the content scrolls: only when the window is lower than the content.
  bool scrolls() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QWidget* makeShortcutSection();
  QWidget* makeStampSection();
  StampSideControls makeStampSide(QWidget* parent, bool width);
  void update_();
  void dropNeedlessScrollBar();
  // The status lines that come and go (the recorder's, the login item's failure, the desktop's
  // settings not opening), each as its text; empty where one is not shown.
  QStringList statusLinesShown() const;
  // The content's height at `width`, its texts wrapped there.
  int contentHeightAt(int width) const;
  // A status line that appears, or that changes, makes the window taller where the screen has
  // room, instead of leaving the content to scroll; one that goes makes it lower again, leaving
  // no empty band. A window the user made low stays so until a line appears.
  void followStatusLines();
  // Makes the window as high as its content where the screen has room (else as the room): with
  // `mayShrink` lower where it is higher, with `mayGrow` higher where it is lower.
  void fitHeightToContent(bool mayGrow, bool mayShrink);
  // Watches the program's keys exactly while a recording runs.
  void followRecorder();

  SettingsService& m_service;
  platform::KeyTranslator& m_keys;
  QWidget* m_content = nullptr;
  QScrollArea* m_scroll = nullptr;
  ShortcutRecorder m_recorder;
  QPointer<widgets::KeyMonitor> m_keyMonitor;
  std::array<QPushButton*, settings::kAllHotKeyActions.size()> m_shortcutButtons{};
  widgets::StyledLabel* m_stampCaption = nullptr;
  StampSideControls m_width, m_height;
  std::array<QPushButton*, std::size(kSizePresets)> m_sizeButtons{};
  HeadlessSettings* m_headless = nullptr;
  QWidget* m_warning = nullptr;
  widgets::StyledLabel* m_recorderLine = nullptr;
  QPushButton* m_restoreDefaults = nullptr;
  QStringList m_statusLinesShown;
  bool m_refusalShown = false;
  widgets::ModelAdapter m_serviceAdapter;
  widgets::ModelAdapter m_recorderAdapter;
};

// A shortcut as its button shows it: the glyphs of its modifiers and the key's name; "—" for none.
QString shortcutLabel(const settings::HotKeyBindings& hotKeys, settings::HotKeyAction action);

}  // namespace qel::host::ui
