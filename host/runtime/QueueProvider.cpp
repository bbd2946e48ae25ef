#include "runtime/QueueProvider.hpp"

namespace qel::host::runtime {

ThreadQueues::~ThreadQueues() {
  stop();
}

void ThreadQueues::stop() {
  // Later queues may post to earlier ones while they wind down.
  for (auto it = m_queues.rbegin(); it != m_queues.rend(); ++it)
    (*it)->stop();
}

SerialQueue& ThreadQueues::makeQueue(std::string name) {
  m_queues.push_back(std::make_unique<SerialQueue>(std::move(name), m_clock));
  return *m_queues.back();
}

}  // namespace qel::host::runtime
