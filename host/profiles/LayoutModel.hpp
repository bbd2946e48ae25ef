// The App Profiles window's mirror of this computer's keyboard layouts: the current one and the
// ASCII-capable one, as the layout service has them, copied again after every layout change.
// Main thread.
#pragma once

#include "input/LayoutService.hpp"
#include "runtime/ObservableModel.hpp"

namespace qel::host::profiles {

class LayoutModel {
 public:
  struct State {
    input::LayoutService::MapPtr current;  // none: the layout could not be read
    input::LayoutService::MapPtr ascii;
  };

  // Reads the layouts at once and follows their changes while it exists. `service` outlives it.
  explicit LayoutModel(input::LayoutService& service);

  const runtime::ObservableModel<State>& model() const { return m_model; }
  // Copies both maps from the service, the current one first.
  void refresh();

 private:
  input::LayoutService& m_service;
  runtime::ObservableModel<State> m_model;
  base::Subscription m_observer;
};

}  // namespace qel::host::profiles
