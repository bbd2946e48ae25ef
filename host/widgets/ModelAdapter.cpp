/*
 * Enforces the adapter's main-thread rule: a change that reaches a widget from any other thread,
 * or while no Qt application exists, ends the program with a message.
 */
#include "widgets/ModelAdapter.hpp"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>
#include <cstdlib>

namespace qel::host::widgets {

void ModelAdapter::requireMainThread() {
  const auto* application = QCoreApplication::instance();
  if (application && QThread::currentThread() == application->thread())
    return;
  std::fputs("qelhost: a model shown in a window changed off the main thread\n", stderr);
  std::abort();
}

}  // namespace qel::host::widgets
