// Ends the Qt application's event loop on SIGINT or SIGTERM, so that Ctrl+C quits the program the
// way its menu does: the quit handlers run and main returns.
#pragma once

#include <QSocketNotifier>
#include <memory>

namespace qel::host::app {

class QuitOnSignals final {
 public:
  // Main thread, first thing in the program, before the application and its threads exist. From
  // here on SIGINT and SIGTERM are caught and kept, even where the parent left them ignored (a
  // shell's background job) or blocked; none is lost while the program is still starting.
  QuitOnSignals();
  // Back to the default actions. Until then a further signal during the quit is caught and
  // dropped, so that the teardown is never cut short (scripts/run passes Ctrl+C on as well).
  ~QuitOnSignals();
  QuitOnSignals(const QuitOnSignals&) = delete;
  QuitOnSignals& operator=(const QuitOnSignals&) = delete;

  // Main thread, with a QCoreApplication in existence. A signal caught before or after this ends
  // the application's event loop once it runs. The answer listens for them and must end before
  // the application.
  [[nodiscard]] std::unique_ptr<QSocketNotifier> quitApplication();
};

}  // namespace qel::host::app
