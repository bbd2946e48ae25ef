// The host's own settings kept on this computer: whether the Fit button shows, and the size of the
// quick-stamp area. It alone publishes them; each is stored when set.
//
// Main thread.
#pragma once

#include "base/Types.hpp"
#include "platform/UserDefaults.hpp"
#include "ports/ServerPorts.hpp"
#include "server/PublishedFields.hpp"

namespace qel::host::server {

class LocalPreferences {
 public:
  using Published =
      PublishedFields<&PublishedState::showFitButton, &PublishedState::quickRegionWidth,
                      &PublishedState::quickRegionHeight>;

  // Publishes the stored values; they are read here, never written back. `defaults` and
  // `fitButton` outlive the preferences.
  LocalPreferences(platform::UserDefaults& defaults, ports::FitButtonPort& fitButton,
                   Published published);
  LocalPreferences(const LocalPreferences&) = delete;
  LocalPreferences& operator=(const LocalPreferences&) = delete;

  // Published, stored, and the Fit button shown or hidden.
  void setShowFitButton(bool show);
  void setQuickRegionWidth(double width);
  void setQuickRegionHeight(double height);
  // The quick-stamp area was resized: the new size is the setting from now on.
  void setQuickRegionSize(base::SizeD size);

 private:
  platform::UserDefaults& m_defaults;
  ports::FitButtonPort& m_fitButton;
  Published m_model;
};

}  // namespace qel::host::server
