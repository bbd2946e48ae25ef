// The Fit button as a window: a small capsule labelled with a tablet and "Fit", red while the
// streamed window is kept fitted, quiet while it is not; it floats above every window, never
// takes the focus, and runs its action when clicked.
//
// Main thread.
#pragma once

#include <QAbstractButton>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "sources/FitButtonController.hpp"
#include "widgets/ModelAdapter.hpp"

namespace qel::host::sources {

class FitButtonView final : public QAbstractButton {
 public:
  // `model` outlives the view.
  FitButtonView(const FitButtonModel& model, std::function<void()> action, QWidget* parent);
  bool hovering() const { return m_hovering; }
  // The capsule's outline; without a compositor the window is masked to it and the quiet fill
  // drawn opaque.
  QPainterPath shape() const;
  void setOpaque(bool opaque);
  bool opaque() const { return m_opaque; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  const FitButtonModel& m_model;
  bool m_hovering = false;
  bool m_opaque = false;
  widgets::ModelAdapter m_adapter;
};

class FitButtonWindow final : public QWidget {
 public:
  FitButtonWindow(const FitButtonModel& model, std::function<void()> action);
  FitButtonView& view() { return *m_view; }

 private:
  FitButtonView* m_view;
};

class QtFitButtonPanels final : public FitButtonPanels {
 public:
  // `desktopComposites` is asked each time the button shows (none: yes).
  explicit QtFitButtonPanels(std::function<bool()> desktopComposites = {})
      : m_desktopComposites(std::move(desktopComposites)) {}
  std::unique_ptr<FitButtonPanel> make(const FitButtonModel& model,
                                       std::function<void()> action) override;
  // The button's window once made (for tests).
  FitButtonWindow* window() const { return m_window; }

 private:
  std::function<bool()> m_desktopComposites;
  QPointer<FitButtonWindow> m_window;
};

}  // namespace qel::host::sources
