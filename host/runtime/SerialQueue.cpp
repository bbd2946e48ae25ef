/*
 * A named serial queue built on one Asio io_context. Posted jobs wait in a mutex-guarded deque,
 * and each enqueue posts one handler that takes the front job, so jobs run in post order. Timers
 * sit in a heap ordered by deadline, then by sequence. In thread mode arm() keeps one Asio
 * steady_timer set to the earliest deadline; in manual mode runReady() polls the io_context and
 * runs the timers that are due by the clock. Descriptor watches live in a map that only jobs on
 * the queue touch, and stop() empties the deque and heap under the mutex before joining the
 * thread.
 */
#include "runtime/SerialQueue.hpp"

#include <pthread.h>

#include <algorithm>
#include <cassert>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

namespace qel::host::runtime {

namespace {
// The queue whose jobs this thread runs: for a queue thread its whole life, for a manual queue
// while runReady() or sync() drives it.
thread_local const void* tl_current = nullptr;

class CurrentGuard {
 public:
  // Saves the queue that was current before and restores it on exit, so driving one queue from
  // inside a job of another leaves the outer one current afterwards.
  explicit CurrentGuard(const void* queue) : m_saved(std::exchange(tl_current, queue)) {}
  ~CurrentGuard() { tl_current = m_saved; }
  CurrentGuard(const CurrentGuard&) = delete;
  CurrentGuard& operator=(const CurrentGuard&) = delete;

 private:
  const void* m_saved;
};
}  // namespace

struct SerialQueue::Impl : std::enable_shared_from_this<Impl> {
  struct Timed {
    base::MonoTime deadline;
    // Breaks ties between equal deadlines in the order the timers were added: two timers due at
    // the same moment, with sequences 3 and 4, run 3 first.
    std::uint64_t sequence;
    std::shared_ptr<detail::TimerState> state;
    Task task;
  };
  // std::push_heap keeps the greatest on top: "greater" means later, so the earliest is on top.
  static bool later(const Timed& a, const Timed& b) {
    return a.deadline != b.deadline ? a.deadline > b.deadline : a.sequence > b.sequence;
  }

  struct Watch {
    Watch(asio::io_context& io, int fd, std::function<void()> callback,
          std::shared_ptr<std::atomic<bool>> alive)
        : descriptor(io, fd), onReadable(std::move(callback)), active(std::move(alive)) {}
    ~Watch() {
      // The descriptor belongs to the caller: never let Asio close it.
      asio::error_code ignored;
      descriptor.cancel(ignored);
      descriptor.release();
    }
    asio::posix::stream_descriptor descriptor;
    std::function<void()> onReadable;
    std::shared_ptr<std::atomic<bool>> active;
  };

  Impl(std::string queueName, Clock& queueClock, Mode queueMode)
      : name(std::move(queueName)), clock(queueClock), mode(queueMode) {}

  // Any thread: appends a job and lets the io_context run it. False once stopped.
  bool enqueue(Task task) {
    {
      std::lock_guard lock(mutex);
      if (stopped)
        return false;
      posted.push_back(std::move(task));
    }
    // One handler per job, but the handler takes whatever is at the front of `posted`. After
    // stop() has taken the deque away, the handlers still queued find it empty and do nothing.
    asio::post(io, [this] { runOnePosted(); });
    return true;
  }

  void runOnePosted() {
    Task task;
    {
      std::lock_guard lock(mutex);
      if (posted.empty())
        return;
      task = std::move(posted.front());
      posted.pop_front();
    }
    // Runs outside the lock, so the job may post to this queue again without deadlock.
    task();
  }

  TimerHandle addTimer(base::MonoTime deadline, Task task) {
    auto state = std::make_shared<detail::TimerState>();
    bool earliest = false;
    {
      std::lock_guard lock(mutex);
      if (stopped) {
        state->cancel();
        return TimerHandle(state);
      }
      timers.push_back(Timed{deadline, nextSequence++, state, std::move(task)});
      std::push_heap(timers.begin(), timers.end(), later);
      // Only a timer that becomes the new top of the heap needs the Asio timer moved; a later one
      // is found by arm() once the earlier ones have run.
      earliest = timers.front().state == state;
    }
    // arm() touches `timer` and `armedFor`, which belong to the queue thread, so it is posted
    // instead of called here. Manual mode has no Asio wait, because runReady() checks the heap
    // itself.
    if (earliest && mode == Mode::Thread)
      enqueue([this] { arm(); });
    return TimerHandle(state);
  }

  // Runs the timers due at `now`, earliest first; answers how many ran.
  std::size_t runDueTimers(base::MonoTime now) {
    std::size_t ran = 0;
    for (;;) {
      Timed due;
      {
        std::lock_guard lock(mutex);
        // The top is the earliest deadline. With timers at 10 and 20 and now at 15, the timer at
        // 10 runs and the call answers 1.
        if (timers.empty() || timers.front().deadline > now)
          return ran;
        std::pop_heap(timers.begin(), timers.end(), later);
        due = std::move(timers.back());
        timers.pop_back();
      }
      // Cancelled timers are popped but neither run nor counted. The lock is free while the task
      // runs, so a task that adds a timer already due has it run by this same loop.
      if (due.state->claimRun()) {
        due.task();
        ++ran;
      }
    }
  }

  // Queue thread only: sets the Asio timer to the earliest deadline.
  void arm() {
    std::optional<base::MonoTime> earliest;
    {
      std::lock_guard lock(mutex);
      if (stopped || timers.empty())
        return;
      earliest = timers.front().deadline;
    }
    // Arming for the deadline already waited on would cancel that wait for nothing.
    if (armedFor && *armedFor == *earliest)
      return;
    armedFor = earliest;
    // Setting a new expiry aborts any wait still pending, whose handler then sees an error and
    // returns. The MonoTime must be a steady_clock time point here, which is why thread mode needs
    // that clock.
    timer.expires_at(*earliest);
    timer.async_wait([this](const asio::error_code& error) {
      if (error)
        return;  // re-armed for another deadline, or stopped
      // Cleared before running, so the arm() below sets the timer again even when the next
      // deadline equals this one.
      armedFor.reset();
      runDueTimers(clock.now());
      arm();
    });
  }

  std::optional<base::MonoTime> nextDeadline() {
    std::lock_guard lock(mutex);
    // Drops only cancelled or already-run timers at the top of the heap, so the answer is a live
    // deadline. Dead entries deeper down stay until they surface.
    while (!timers.empty() && !timers.front().state->pending()) {
      std::pop_heap(timers.begin(), timers.end(), later);
      timers.pop_back();
    }
    if (timers.empty())
      return std::nullopt;
    return timers.front().deadline;
  }

  // Queue thread only.
  void armWatch(std::uint64_t id) {
    auto found = watches.find(id);
    if (found == watches.end())
      return;
    // A read wait fires once, so it is set again after each callback.
    found->second->descriptor.async_wait(
        asio::posix::stream_descriptor::wait_read, [this, id](const asio::error_code& error) {
          if (error)
            return;
          auto watch = watches.find(id);
          // The watch may have been erased, or its subscription ended, between readiness and this
          // handler.
          if (watch == watches.end() || !watch->second->active->load())
            return;
          watch->second->onReadable();
          // Looks the id up again, so a watch erased meanwhile is not re-armed.
          armWatch(id);
        });
  }

  std::string name;
  Clock& clock;
  Mode mode;
  asio::io_context io{1};
  asio::steady_timer timer{io};
  std::optional<base::MonoTime> armedFor;  // queue thread only
  // Keeps io.run() from returning while no handler is queued; stop() resets it so the thread can
  // end.
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::thread thread;

  std::mutex mutex;  // guards posted, timers, nextSequence, stopped
  std::deque<Task> posted;
  std::vector<Timed> timers;
  std::uint64_t nextSequence = 0;
  bool stopped = false;

  std::map<std::uint64_t, std::unique_ptr<Watch>> watches;  // queue thread only
  // Atomic because watchReadable may be called from any thread, and its id is needed before the
  // job that creates the watch runs.
  std::atomic<std::uint64_t> nextWatchId{1};
};

SerialQueue::SerialQueue(std::string name, Clock& clock, Mode mode)
    : m_impl(std::make_shared<Impl>(std::move(name), clock, mode)) {
  if (mode == Mode::Thread) {
    Impl* impl = m_impl.get();
    impl->work.emplace(impl->io.get_executor());
    impl->thread = std::thread([impl] {
      // The pthread name holds 15 bytes plus the terminator; "qelhost.network" is exactly 15 and
      // stays whole.
      const std::string threadName = impl->name.substr(0, 15);
      pthread_setname_np(pthread_self(), threadName.c_str());
      // Current for the thread's whole life, so isCurrent() is true inside every handler it runs.
      CurrentGuard current(impl);
      impl->io.run();
    });
  }
}

SerialQueue::~SerialQueue() {
  stop();
}

void SerialQueue::post(Task task) {
  m_impl->enqueue(std::move(task));
}

TimerHandle SerialQueue::postAt(base::MonoTime deadline, Task task) {
  return m_impl->addTimer(deadline, std::move(task));
}

void SerialQueue::sync(Task task) {
  if (isCurrent()) {
    // Waiting on its own queue would never return. Builds without asserts run the task inline
    // instead.
    assert(!"SerialQueue::sync from its own queue");
    task();
    return;
  }
  if (m_impl->mode == Mode::Manual) {
    bool done = false;
    if (!m_impl->enqueue([&done, &task] {
          task();
          done = true;
        }))
      return;
    // Manual mode: the caller drives the io_context itself, so every job posted earlier runs
    // before this one.
    CurrentGuard current(m_impl.get());
    while (!done) {
      // An io_context that ran out of ready work stays stopped until restarted, so polling without
      // this would run nothing.
      m_impl->io.restart();
      if (m_impl->io.poll_one() == 0)
        return;  // stopped meanwhile: the job was dropped
    }
    return;
  }
  // If the queue stops and destroys the job unrun, the promise breaks, and get() throws
  // future_error instead of waiting forever.
  std::promise<void> ran;
  auto finished = ran.get_future();
  if (!m_impl->enqueue([&task, ran = std::move(ran)]() mutable {
        task();
        ran.set_value();
      }))
    return;
  try {
    finished.get();
  } catch (const std::future_error&) {
    // The queue stopped and dropped the job.
  }
}

bool SerialQueue::isCurrent() const {
  return tl_current == m_impl.get();
}

base::Subscription SerialQueue::watchReadable(int fd, std::function<void()> onReadable) {
  Impl* impl = m_impl.get();
  const std::uint64_t id = impl->nextWatchId++;
  // Shared by the setup job, the Watch and the subscription. Clearing it stops callbacks at once
  // from any thread, while the erase itself waits for the queue.
  auto active = std::make_shared<std::atomic<bool>>(true);
  impl->enqueue([impl, id, fd, active, callback = std::move(onReadable)]() mutable {
    // Ended before it began (its owner may have closed the descriptor already).
    if (!active->load())
      return;
    impl->watches.emplace(
        id, std::make_unique<Impl::Watch>(impl->io, fd, std::move(callback), std::move(active)));
    impl->armWatch(id);
  });
  // A weak reference, so the subscription can outlive the queue; then only `active` is cleared.
  return base::Subscription([weak = std::weak_ptr<Impl>(m_impl), id, active] {
    active->store(false);
    if (auto alive = weak.lock()) {
      Impl* queue = alive.get();
      // The map is touched only on the queue, so the erase is posted. The Watch destructor cancels
      // the wait and releases the descriptor without closing it.
      queue->enqueue([queue, id] { queue->watches.erase(id); });
    }
  });
}

Clock& SerialQueue::clock() const {
  return m_impl->clock;
}
const std::string& SerialQueue::name() const {
  return m_impl->name;
}
SerialQueue::Mode SerialQueue::mode() const {
  return m_impl->mode;
}

void SerialQueue::stop() {
  Impl& impl = *m_impl;
  // A queue thread stopping its own queue would join itself.
  assert(!isCurrent() || impl.mode == Mode::Manual);
  std::deque<Task> droppedJobs;
  std::vector<Impl::Timed> droppedTimers;
  {
    std::lock_guard lock(impl.mutex);
    if (impl.stopped)
      return;
    impl.stopped = true;
    droppedJobs.swap(impl.posted);
    droppedTimers.swap(impl.timers);
  }
  // Marks each handle no longer pending, so its holders see the timer will never run.
  for (auto& timed : droppedTimers)
    timed.state->cancel();
  if (impl.thread.joinable()) {
    impl.work.reset();
    // Makes run() return at once even with handlers still queued.
    impl.io.stop();
    impl.thread.join();
  }
  // After the join no queue thread can touch the map, so it is cleared on the stopping thread.
  impl.watches.clear();
  // droppedJobs and droppedTimers end here, on the stopping thread, after no job can run.
}

asio::io_context& SerialQueue::io() {
  return m_impl->io;
}

std::size_t SerialQueue::runReady() {
  assert(m_impl->mode == Mode::Manual);
  CurrentGuard current(m_impl.get());
  // Bounded, so that a job that keeps posting cannot hold the caller here forever.
  constexpr std::size_t kBudget = 100'000;
  std::size_t total = 0;
  while (total < kBudget) {
    // Each round starts with a restart, since the previous round's poll left the io_context
    // stopped.
    m_impl->io.restart();
    std::size_t ran = 0;
    while (ran < kBudget && m_impl->io.poll_one() > 0)
      ++ran;
    // Runs timers after the ready handlers in each round. A timer job that posts makes `ran`
    // nonzero, so another round picks its post up.
    ran += m_impl->runDueTimers(m_impl->clock.now());
    // A round that ran nothing means the queue is idle now. A job that reposts itself every time
    // instead fills the inner loop, and the call returns 100000.
    if (ran == 0)
      break;
    total += ran;
  }
  return total;
}

std::optional<base::MonoTime> SerialQueue::nextDeadline() const {
  return m_impl->nextDeadline();
}

}  // namespace qel::host::runtime
