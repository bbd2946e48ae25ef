// The Qt side of an observable model (runtime/ObservableModel.hpp). A widget that shows a model
// keeps one adapter per model as a member: every assignment of the model's state runs `onChange`
// (when given, to bring child widgets up to date) and then repaints the widget, which reads the
// model's state afresh in its paintEvent; Qt folds the repaints of one turn of the loop into one.
// The adapter ends with the widget, so a model never reaches a widget that is gone.
//
//   class NoticeView : public QWidget {
//     ...
//     widgets::ModelAdapter m_adapter{m_model, *this};
//   };
//
// Main thread only: models change there, and so do widgets.
#pragma once

#include <QWidget>
#include <functional>
#include <utility>

#include "runtime/ObservableModel.hpp"

namespace qel::host::widgets {

class ModelAdapter {
 public:
  using OnChange = std::function<void(runtime::ModelField)>;

  template <class State>
  ModelAdapter(const runtime::ObservableModel<State>& model, QWidget& view, OnChange onChange = {})
      : m_subscription(
            model.subscribe([&view, onChange = std::move(onChange)](runtime::ModelField field) {
              requireMainThread();
              if (onChange)
                onChange(field);
              view.update();
            })) {}

 private:
  // Ends the program when a model changes off the main thread: a widget touched from another
  // thread corrupts Qt's state silently, later and elsewhere.
  static void requireMainThread();

  base::Subscription m_subscription;
};

}  // namespace qel::host::widgets
