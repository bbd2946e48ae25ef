// Ends the Qt application's event loop on SIGINT or SIGTERM, so that Ctrl+C quits the program the
// way its menu does: the quit handlers run and main returns.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace qel::host {

class QuitOnSignals final : public QObject {
 public:
  // Main thread, with a QCoreApplication in existence. One per process.
  QuitOnSignals();
  ~QuitOnSignals() override;

 private:
  std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace qel::host
