#include "runtime/qt/QtMainQueue.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <future>
#include <map>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace qel::host::runtime {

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
      // A job posted while the queue stopped may still arrive: it is dropped like the others.
      if (job->task && !stopped.load())
        job->task();
      return true;
    }
    return QObject::event(event);
  }
  std::atomic<bool> stopped{false};
};

// Qt timers take int milliseconds; longer waits are taken in steps and checked again.
constexpr auto kLongestStep = std::chrono::hours(1);

}  // namespace

struct QtMainQueue::Impl {
  explicit Impl(Clock& queueClock) : clock(queueClock) {}

  struct Timed {
    base::MonoTime deadline;
    std::shared_ptr<detail::TimerState> state;
    Task task;
  };

  // Main thread. The queue keeps the job, not Qt's timer: stopping the queue ends it at once.
  void add(base::MonoTime deadline, std::shared_ptr<detail::TimerState> state, Task task) {
    const auto id = nextTimer++;
    timers.emplace(id, Timed{deadline, std::move(state), std::move(task)});
    arm(id);
  }

  // Main thread: waits for the timer's deadline, then runs its job unless cancelled.
  void arm(std::uint64_t id) {
    const auto found = timers.find(id);
    if (found == timers.end())
      return;
    if (!found->second.state->pending()) {
      timers.erase(found);
      return;
    }
    const base::MonoTime deadline = found->second.deadline;
    const base::MonoTime now = clock.now();
    if (deadline <= now) {
      auto due = std::move(found->second);
      timers.erase(found);
      if (due.state->claimRun())
        due.task();
      return;
    }
    auto wait = std::min<base::Duration>(deadline - now, kLongestStep);
    // Round up: a timer that fires a little early would only be armed again.
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(wait);
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &receiver, [this, id] { arm(id); });
  }

  Clock& clock;
  Receiver receiver;
  std::map<std::uint64_t, Timed> timers;                              // main thread only
  std::uint64_t nextTimer = 1;                                        // main thread only
  std::map<std::uint64_t, std::unique_ptr<QSocketNotifier>> watches;  // main thread only
  std::uint64_t nextWatch = 1;                                        // main thread only
};

QtMainQueue::QtMainQueue(Clock& clock) : m_impl(std::make_shared<Impl>(clock)) {
  assert(QCoreApplication::instance() != nullptr);
  assert(QThread::currentThread() == m_impl->receiver.thread());
}

QtMainQueue::~QtMainQueue() {
  stop();
}

void QtMainQueue::stop() {
  assert(isCurrent());
  Impl& impl = *m_impl;
  if (impl.receiver.stopped.exchange(true))
    return;
  // The events own their jobs: removing them ends the jobs, and what they hold, here.
  QCoreApplication::removePostedEvents(&impl.receiver, TaskEvent::type());
  auto dropped = std::exchange(impl.timers, {});
  for (auto& [id, timed] : dropped)
    timed.state->cancel();
  impl.watches.clear();
}

void QtMainQueue::post(Task task) {
  if (m_impl->receiver.stopped.load())
    return;
  auto* event = new TaskEvent(std::move(task));
  handingOver(event);
  QCoreApplication::postEvent(&m_impl->receiver, event);
}

TimerHandle QtMainQueue::postAt(base::MonoTime deadline, Task task) {
  auto state = std::make_shared<detail::TimerState>();
  if (m_impl->receiver.stopped.load()) {
    state->cancel();
    return TimerHandle(state);
  }
  post([impl = m_impl.get(), deadline, state, task = std::move(task)]() mutable {
    impl->add(deadline, std::move(state), std::move(task));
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

base::Subscription QtMainQueue::watchReadable(int fd, std::function<void()> onReadable) {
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
  return base::Subscription([weak = std::weak_ptr<Impl>(m_impl), id, active] {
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

}  // namespace qel::host::runtime
