// The parts of the menu window that show the server's state: the header (title, status, link,
// disconnect, status dot), the sources box (what streams and the four source tiles) and the
// settings column. Each is rebuilt by `present` from the server's published state or what the
// window derives from it; none keeps state of its own.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <array>

#include "ui/MenuBarServer.hpp"
#include "ui/widgets/MenuGlyph.hpp"
#include "ui/widgets/SourceButton.hpp"
#include "widgets/StatusSymbols.hpp"

namespace qel::host::ui {

// A label of one line that leaves out part of a text too long for it, marked with "…": the
// middle by default.
class ElidedLabel final : public QLabel {
 public:
  explicit ElidedLabel(QWidget* parent = nullptr, Qt::TextElideMode mode = Qt::ElideMiddle);
  void setFullText(const QString& text);
  QString fullText() const { return m_full; }
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void elide();
  QString m_full;
  Qt::TextElideMode m_mode;
};

class MenuBarHeader final : public QWidget {
 public:
  MenuBarHeader(MenuBarServer& server, QWidget* parent = nullptr);
  void present(const server::PublishedState& state);
  void restyle(const QWidget& root);

  QString statusText() const { return m_status->fullText(); }
  // The link's symbol, shown only while the link is known.
  const MenuGlyphView& linkGlyph() const { return *m_link; }
  QAbstractButton& disconnectButton() const { return *m_disconnect; }
  QColor dotColour() const { return m_dot->colour(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ElidedLabel* m_status;
  MenuGlyphView* m_link;
  QAbstractButton* m_disconnect;
  widgets::StatusDot* m_dot;
};

class MenuBarSources final : public QWidget {
 public:
  MenuBarSources(MenuBarServer& server, QWidget* parent = nullptr);
  void present(const MenuBarState& state);
  void restyle(const QWidget& root);

  QString streamedText() const { return m_streamed->fullText(); }
  const MenuGlyphView& streamedGlyph() const { return *m_glyph; }
  // In the order of the source actions: picker, area, quick area, full display.
  SourceButton& button(settings::HotKeyAction action) const {
    return *m_buttons[static_cast<std::size_t>(action)];
  }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  MenuGlyphView* m_glyph;
  ElidedLabel* m_streamed;
  std::array<SourceButton*, settings::kAllHotKeyActions.size()> m_buttons{};
};

class MenuBarSettings final : public QWidget {
 public:
  // `showProfiles` and `showSetup`: what the two link buttons at its foot open.
  MenuBarSettings(MenuBarServer& server, std::function<void()> showProfiles,
                  std::function<void()> showSetup, QWidget* parent = nullptr);
  void present(const server::PublishedState& state);
  void restyle(const QWidget& root);

  QComboBox& quality() const { return *m_quality; }
  QCheckBox& requirePairingCode() const { return *m_requirePairing; }
  // Shown only while a device is paired.
  QPushButton& forgetButton() const { return *m_forget; }
  QCheckBox& fitButton() const { return *m_fit; }
  // Shown only while the server has statistics.
  const widgets::StyledLabel& statsLine() const { return *m_stats; }
  QPushButton& profilesButton() const { return *m_profiles; }
  QPushButton& setupButton() const { return *m_setup; }

 private:
  QComboBox* m_quality;
  QCheckBox* m_requirePairing;
  QPushButton* m_forget;
  QCheckBox* m_fit;
  widgets::StyledLabel* m_stats;
  QPushButton* m_profiles;
  QPushButton* m_setup;
};

// A link button in the link colour of `root`'s palette, as it is now.
void tintLinkButton(QPushButton& button, const QWidget& root);

// The symbol of what streams.
MenuGlyph streamedGlyph(StreamedKind kind);

}  // namespace qel::host::ui
