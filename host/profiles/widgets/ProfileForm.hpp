// The grouped form of the profile editors: sections with an optional header and footer around a
// rounded box of rows, and the labelled row every control sits in. A row shows its label at its
// natural width, a gap of at least 12 points and the control at its natural width on one line;
// where the width does not allow that, the label wraps above the control, which then takes the
// full width, leading-aligned.
//
// Main thread.
#pragma once

#include <QLabel>
#include <QScrollArea>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <optional>
#include <utility>
#include <vector>

namespace qel::host::profiles {

// A faintly filled rectangle with rounded corners behind its children: a section's rows, a
// footer.
class FilledBox final : public QWidget {
 public:
  FilledBox(double opacity, double radius, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double m_opacity;
  double m_radius;
};

class ProfileFieldRow final : public QWidget {
 public:
  // `detail`: a second, smaller line under the title. The row owns `content`.
  ProfileFieldRow(const QString& title, const std::optional<QString>& detail, QWidget* content,
                  QWidget* parent = nullptr);

  QLabel& titleLabel() { return *m_title; }
  QLabel* detailLabel() { return m_detail; }
  QWidget& content() { return *m_content; }
  // Whether the label sits above the control.
  bool stacked() const { return m_stacked; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  // The control's size changed (a text longer than the first, a button made a field): the row
  // asks its parent again and places both anew.
  bool event(QEvent* event) override;

 private:
  int labelWidth() const;
  int labelHeight(int width) const;
  bool fitsOnOneLine(int width) const;
  int naturalContentWidth() const;
  int contentHeight(int width) const;
  void place();

  QLabel* m_title = nullptr;
  QLabel* m_detail = nullptr;
  QWidget* m_content = nullptr;
  bool m_stacked = false;
};

// A title with a smaller secondary line below it, both leading-aligned: a radio option or a
// control's text.
QWidget* titleWithDetail(const QString& title, const QString& detail, QWidget* parent);

class ProfileFormSection final : public QWidget {
 public:
  ProfileFormSection(const std::optional<QString>& header, QWidget* parent = nullptr);

  // Adds a row to the box, under a thin divider when it is not the first.
  void addRow(QWidget* row);
  void setFooter(const QString& text);
  // Shows or hides a row together with its divider.
  void setRowVisible(QWidget* row, bool visible);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void updateDividers();

  QWidget* m_box = nullptr;
  QVBoxLayout* m_rows = nullptr;
  std::vector<std::pair<QWidget*, QWidget*>> m_entries;  // row, its divider
};

// The scrolling column a tab puts its sections in.
class ProfileForm final : public QScrollArea {
 public:
  explicit ProfileForm(QWidget* parent = nullptr);
  ProfileFormSection* addSection(const std::optional<QString>& header);

 private:
  QVBoxLayout* m_column = nullptr;
};

}  // namespace qel::host::profiles
