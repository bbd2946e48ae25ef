// The source picker's content: a search field that keeps the keyboard (arrows move the
// selection, Return streams it, Tab changes the section, Escape closes), the section bar with
// "Select Area", the current section's matches in one column (windows under their
// application's header), and a bar of key hints. It reads its model afresh on every change and
// reports the user's decision through one callback.
//
// Main thread.
#pragma once

#include <QWidget>
#include <memory>

#include "sources/PickerModel.hpp"
#include "sources/PickerPanels.hpp"
#include "widgets/ModelAdapter.hpp"

class QLineEdit;
class QKeyEvent;
class QScrollArea;

namespace qel::host::sources {

class PickerList;
class CapsuleButton;

class SourcePickerView final : public QWidget {
 public:
  static constexpr int kWidth = 600, kHeight = 520;

  SourcePickerView(std::shared_ptr<PickerModel> model, PickerPanels::OnResult onResult,
                   QWidget* parent = nullptr);
  ~SourcePickerView() override;

  // Reports the selected row's source; nothing when the selection lies outside the list.
  void commitSelection();
  // A key press of the panel; true when it was one of the picker's keys.
  bool handleKey(const QKeyEvent& key);

  QLineEdit& searchField() { return *m_search; }
  PickerList& list() { return *m_list; }
  QScrollArea& scrollArea() { return *m_scroll; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void follow(runtime::ModelField field);
  void refreshSections();
  void scrollToSelection();
  void styleSearchField();

  std::shared_ptr<PickerModel> m_model;
  PickerPanels::OnResult m_onResult;
  QLineEdit* m_search;
  std::vector<CapsuleButton*> m_sections;
  QScrollArea* m_scroll;
  PickerList* m_list;
  QPoint m_dragOffset;
  widgets::ModelAdapter m_adapter;
};

}  // namespace qel::host::sources
