#include "runtime/qt/QtMainQueue.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cassert>
#include <future>
#include <map>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace qel::host::platform {

namespace {

// Qt is not built with ThreadSanitizer, which therefore cannot see that Qt's event queue hands an
// event from the posting thread to the main thread; the two ends say so for it.
void handingOver([[maybe_unused]] QEvent* event) {
#if defined(__SANITIZE_THREAD__)
  __tsan_release(event);
#endif
}

void takingOver([[maybe_unused]] QEvent* event) {
#if defined(__SANITIZE_THREAD__)
  __tsan_acquire(event);
#endif
}

// Owns its job, so that move-only jobs can ride an event.
class TaskEvent final : public QEvent {
 public:
  static QEvent::Type type() {
    static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
    return registered;
  }
  explicit TaskEvent(Task job) : QEvent(type()), task(std::move(job)) {}
  Task task;
};

class Receiver final : public QObject {
 public:
  bool event(QEvent* event) override {
    takingOver(event);
    if (event->type() == TaskEvent::type()) {
      auto* job = static_cast<TaskEvent*>(event);
      if (job->task)
        job->task();
      return true;
    }
    return QObject::event(event);
  }
};

// Qt timers take int milliseconds; longer waits are taken in steps and checked again.
constexpr auto kLongestStep = std::chrono::hours(1);

}  // namespace

struct QtMainQueue::Impl {
  explicit Impl(Clock& queueClock) : clock(queueClock) {}

  // Main thread: waits for `deadline`, then runs the job unless cancelled.
  void arm(MonoTime deadline, std::shared_ptr<detail::TimerState> state,
           std::shared_ptr<Task> task) {
    if (!state->pending())
      return;
    const MonoTime now = clock.now();
    if (deadline <= now) {
      if (state->claimRun())
        (*task)();
      return;
    }
    auto wait = std::min<Duration>(deadline - now, kLongestStep);
    // Round up: a timer that fires a little early would only be armed again.
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(wait);
    QTimer::singleShot(
        milliseconds, Qt::PreciseTimer, &receiver,
        [this, deadline, state = std::move(state), task = std::move(task)]() mutable {
          arm(deadline, std::move(state), std::move(task));
        });
  }

  Clock& clock;
  Receiver receiver;
  std::map<std::uint64_t, std::unique_ptr<QSocketNotifier>> watches;  // main thread only
  std::uint64_t nextWatch = 1;                                        // main thread only
};

QtMainQueue::QtMainQueue(Clock& clock) : m_impl(std::make_shared<Impl>(clock)) {
  assert(QCoreApplication::instance() != nullptr);
  assert(QThread::currentThread() == m_impl->receiver.thread());
}

QtMainQueue::~QtMainQueue() {
  // Posted events for the receiver and its timers die with it.
  m_impl->watches.clear();
}

void QtMainQueue::post(Task task) {
  auto* event = new TaskEvent(std::move(task));
  handingOver(event);
  QCoreApplication::postEvent(&m_impl->receiver, event);
}

TimerHandle QtMainQueue::postAt(MonoTime deadline, Task task) {
  auto state = std::make_shared<detail::TimerState>();
  auto shared = std::make_shared<Task>(std::move(task));
  post([impl = m_impl.get(), deadline, state, shared]() mutable {
    impl->arm(deadline, std::move(state), std::move(shared));
  });
  return TimerHandle(state);
}

void QtMainQueue::sync(Task task) {
  if (isCurrent()) {
    assert(!"QtMainQueue::sync from the main thread");
    task();
    return;
  }
  std::promise<void> ran;
  auto finished = ran.get_future();
  post([&task, ran = std::move(ran)]() mutable {
    task();
    ran.set_value();
  });
  try {
    finished.get();
  } catch (const std::future_error&) {
    // The queue went away with the job.
  }
}

bool QtMainQueue::isCurrent() const {
  return QThread::currentThread() == m_impl->receiver.thread();
}

Subscription QtMainQueue::watchReadable(int fd, std::function<void()> onReadable) {
  auto id = std::make_shared<std::uint64_t>(0);
  auto active = std::make_shared<std::atomic<bool>>(true);
  post([impl = m_impl.get(), fd, id, active, callback = std::move(onReadable)]() mutable {
    *id = impl->nextWatch++;
    auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, &impl->receiver,
                     [active, callback = std::move(callback)] {
                       if (active->load())
                         callback();
                     });
    impl->watches.emplace(*id, std::move(notifier));
  });
  return Subscription([weak = std::weak_ptr<Impl>(m_impl), id, active] {
    active->store(false);
    auto impl = weak.lock();
    if (!impl)
      return;
    QCoreApplication::postEvent(&impl->receiver,
                                new TaskEvent([raw = impl.get(), id] { raw->watches.erase(*id); }));
  });
}

Clock& QtMainQueue::clock() const {
  return m_impl->clock;
}

}  // namespace qel::host::platform
