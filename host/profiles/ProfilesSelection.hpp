// The two small models the App Profiles window shares with its opener and that outlive the
// window: the selected profile, and the application in front on this computer.
// Main thread.
#pragma once

#include <optional>
#include <string>

#include "platform/Workspace.hpp"
#include "runtime/ObservableModel.hpp"

namespace qel::host::profiles {

// The selected entry, by the normalised app key of its profile.
class ProfilesSelection {
 public:
  struct State {
    std::optional<std::string> id;
  };
  const runtime::ObservableModel<State>& model() const { return m_model; }
  const std::optional<std::string>& id() const { return m_model.state().id; }
  void select(std::optional<std::string> id) { m_model.set<&State::id>(std::move(id)); }

 private:
  runtime::ObservableModel<State> m_model;
};

// The app key of the last application other than this program that came to the front.
class FrontAppTracker {
 public:
  struct State {
    std::optional<std::string> appKey;
  };

  // `ownAppKey`: this program's, which never counts as the front application. `workspace`
  // outlives the tracker.
  FrontAppTracker(platform::Workspace& workspace, std::string ownAppKey);

  const runtime::ObservableModel<State>& model() const { return m_model; }
  const std::optional<std::string>& appKey() const { return m_model.state().appKey; }

  // A fixed front application (the preview's): start then changes nothing.
  void fix(std::optional<std::string> appKey);
  bool fixed() const { return m_fixed; }
  // Takes the application in front now and follows every later one; nothing when already
  // following or fixed.
  void start();
  bool started() const { return static_cast<bool>(m_observer); }

 private:
  platform::Workspace& m_workspace;
  std::string m_ownAppKey;
  bool m_fixed = false;
  runtime::ObservableModel<State> m_model;
  base::Subscription m_observer;
};

}  // namespace qel::host::profiles
