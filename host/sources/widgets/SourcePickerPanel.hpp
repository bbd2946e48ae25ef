// The source picker's panel: a frameless window of its own above the others, centred on the
// screen, that takes the keyboard for its search field at once. Escape that reaches the panel
// closes it like Escape in the field.
//
// Main thread.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "sources/PickerPanels.hpp"
#include "sources/widgets/SourcePickerView.hpp"

namespace qel::host::sources {

class KeyablePanel final : public QWidget {
 public:
  KeyablePanel(std::shared_ptr<PickerModel> model, PickerPanels::OnResult onResult);
  SourcePickerView& view() { return *m_view; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  PickerPanels::OnResult m_onResult;
  SourcePickerView* m_view;
};

class QtPickerPanels final : public PickerPanels {
 public:
  std::unique_ptr<PickerPanel> open(std::shared_ptr<PickerModel> model, OnResult onResult) override;
  // The panel open now, if any (for tests).
  KeyablePanel* current() const { return m_current; }

 private:
  QPointer<KeyablePanel> m_current;
};

}  // namespace qel::host::sources
