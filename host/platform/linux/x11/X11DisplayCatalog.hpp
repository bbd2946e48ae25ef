// The displays of an X screen as RandR 1.5 reports its monitors. A display's id is its monitor's
// name atom, which stays the same for the X session. A monitor on a VIRTUAL output, or on an
// output with nothing connected, shows no screen anyone looks at: it is described as a virtual
// display (vendor 'unkn', model 'virt'), as one without a description of its own is otherwise
// described as a real one (0, 0).
#pragma once

#include <string>
#include <vector>

#include "platform/DisplayCatalog.hpp"
#include "platform/linux/x11/XConnection.hpp"
#include "runtime/Executor.hpp"

namespace qel::host::linux_x11 {

// The monitors on `connection`, the main one first; none when every output is off.
base::Result<std::vector<platform::DisplayDesc>> readX11Displays(XConnection& connection);
// Moves monitors (by name atom) as DisplayCatalog::setOrigins says, under a server grab: monitors
// set up as regions are redefined, those of outputs move their CRTCs, and the monitor asked for
// at (0, 0) becomes the primary one. The screen grows when the arrangement needs more room. On
// a failure what was moved is put back.
bool setX11Origins(XConnection& connection,
                   std::span<const std::pair<std::uint32_t, base::PointD>> origins);

class X11DisplayCatalog final : public platform::DisplayCatalog {
 public:
  // `displayName` empty: $DISPLAY. Change reports run on `main`, where the catalog watches its own
  // connection once someone subscribes.
  X11DisplayCatalog(std::string displayName, runtime::Executor& main);
  ~X11DisplayCatalog() override;

  // These open a connection of their own for the call, so any thread may ask.
  base::Result<std::vector<platform::DisplayDesc>> activeDisplays(std::size_t max) override;
  base::Result<std::vector<std::uint32_t>> onlineDisplayIds() override;
  std::uint32_t mainDisplayId() override;
  // Also tells this catalog's watchers, as X reports no change of monitor regions to anyone.
  bool setOrigins(std::span<const std::pair<std::uint32_t, base::PointD>> origins) override;
  base::Subscription onChanged(std::function<void()> onChange) override;

 private:
  struct Watch;
  std::string m_displayName;
  runtime::Executor& m_main;
  std::shared_ptr<Watch> m_watch;
};

}  // namespace qel::host::linux_x11
