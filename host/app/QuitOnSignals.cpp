#include "app/QuitOnSignals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cerrno>

namespace qel::host::app {
namespace {

// The handler may only write: the byte waits in the pipe until the main thread reads it and quits.
int g_pipe[2] = {-1, -1};

void onSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(g_pipe[1], &byte, 1);
  errno = saved;
}

void setAction(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

QuitOnSignals::QuitOnSignals() {
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
    return;
  setAction(onSignal);
  // Unblocked only once the handler is in place: a signal the parent's mask held back since the
  // start is delivered here, to the handler, instead of waiting forever.
  sigset_t quitting;
  sigemptyset(&quitting);
  sigaddset(&quitting, SIGINT);
  sigaddset(&quitting, SIGTERM);
  ::pthread_sigmask(SIG_UNBLOCK, &quitting, nullptr);
}

QuitOnSignals::~QuitOnSignals() {
  setAction(SIG_DFL);
  if (g_pipe[0] >= 0)
    ::close(g_pipe[0]);
  if (g_pipe[1] >= 0)
    ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

std::unique_ptr<QSocketNotifier> QuitOnSignals::quitApplication() {
  if (g_pipe[0] < 0)
    return nullptr;
  auto notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
  QObject::connect(notifier.get(), &QSocketNotifier::activated, [] {
    char bytes[16];
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    QCoreApplication::quit();
  });
  return notifier;
}

}  // namespace qel::host::app
