#include "platform/linux/system/AvahiServiceAdvertiser.hpp"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

#include <atomic>
#include <mutex>
#include <string>
#include <utility>

#include "base/Utf8Text.hpp"
#include "runtime/ChildSafeDescriptors.hpp"

namespace qel::host::linux_system {

namespace {

base::PlatformError avahiError(int code) {
  return base::PlatformError{"avahi", code, avahi_strerror(code)};
}

// One registration with its own Avahi client and poll thread. Avahi calls back on the poll
// thread with the poll's lock held; every other entry takes that lock.
class AvahiAdvertisement final : public platform::Advertisement {
 public:
  using OnState = std::function<void(platform::ServiceState, std::optional<base::PlatformError>)>;

  AvahiAdvertisement(runtime::Executor& callbacks, std::string name, std::string type,
                     std::uint16_t port, OnState onState)
      : m_callbacks(callbacks),
        m_name(std::move(name)),
        m_type(std::move(type)),
        m_port(port),
        m_report(std::make_shared<Reporter>(std::move(onState))) {
    // Avahi's poll makes its wake-up pipe without close-on-exec.
    m_poll = avahi_threaded_poll_new();
    runtime::keepAllFromChildren();
    if (!m_poll) {
      report(platform::ServiceState::Failed, avahiError(AVAHI_ERR_NO_MEMORY));
      return;
    }
    // Before the thread runs, nothing else calls into the client.
    connect();
    avahi_threaded_poll_start(m_poll);
  }

  ~AvahiAdvertisement() override {
    m_report->silence();
    if (!m_poll)
      return;
    avahi_threaded_poll_stop(m_poll);
    if (m_client)
      avahi_client_free(m_client);  // withdraws the group with it
    avahi_threaded_poll_free(m_poll);
  }

  void reregister() override {
    if (!m_poll)
      return;
    avahi_threaded_poll_lock(m_poll);
    if (m_client && m_failed) {
      avahi_client_free(m_client);
      m_client = nullptr;
      m_group = nullptr;
      m_failed = false;
    }
    if (!m_client)
      connect();
    else if (avahi_client_get_state(m_client) == AVAHI_CLIENT_S_RUNNING)
      publish(true);
    avahi_threaded_poll_unlock(m_poll);
  }

 private:
  // Reports outlive the advertisement on the callbacks' queue; they go quiet once it is gone.
  class Reporter {
   public:
    explicit Reporter(OnState onState) : m_onState(std::move(onState)) {}
    void silence() {
      const std::scoped_lock lock(m_mutex);
      m_onState = nullptr;
    }
    void deliver(platform::ServiceState state, std::optional<base::PlatformError> error) {
      OnState onState;
      {
        const std::scoped_lock lock(m_mutex);
        onState = m_onState;
      }
      if (onState)
        onState(state, std::move(error));
    }

   private:
    std::mutex m_mutex;
    OnState m_onState;
  };

  void report(platform::ServiceState state, std::optional<base::PlatformError> error = {}) {
    m_callbacks.post([reporter = m_report, state, error = std::move(error)]() mutable {
      reporter->deliver(state, std::move(error));
    });
  }

  // Poll lock held (or the poll not running yet).
  void connect() {
    int error = 0;
    m_client = avahi_client_new(avahi_threaded_poll_get(m_poll), AVAHI_CLIENT_NO_FAIL,
                                &AvahiAdvertisement::clientChanged, this, &error);
    if (!m_client)
      report(platform::ServiceState::Waiting, avahiError(error));
  }

  static void clientChanged(AvahiClient* client, AvahiClientState state, void* self) {
    static_cast<AvahiAdvertisement*>(self)->clientChanged(client, state);
  }

  void clientChanged(AvahiClient* client, AvahiClientState state) {
    // The first call comes from inside avahi_client_new, before m_client is set.
    m_client = client;
    switch (state) {
      case AVAHI_CLIENT_S_RUNNING:
        publish(false);
        break;
      case AVAHI_CLIENT_S_COLLISION:
      case AVAHI_CLIENT_S_REGISTERING:
        // The host's own name is being (re)settled: entries must wait for it.
        if (m_group)
          avahi_entry_group_reset(m_group);
        break;
      case AVAHI_CLIENT_CONNECTING:
        report(platform::ServiceState::Waiting, avahiError(AVAHI_ERR_NO_DAEMON));
        break;
      case AVAHI_CLIENT_FAILURE: {
        const int error = avahi_client_errno(client);
        // The daemon went away (or worse). The client cannot be freed from inside its own
        // callback: reregister makes a new one.
        m_failed = true;
        report(error == AVAHI_ERR_DISCONNECTED ? platform::ServiceState::Waiting
                                               : platform::ServiceState::Failed,
               avahiError(error));
        break;
      }
    }
  }

  void publish(bool again) {
    if (!m_group) {
      m_group = avahi_entry_group_new(m_client, &AvahiAdvertisement::groupChanged, this);
      if (!m_group) {
        report(platform::ServiceState::Failed, avahiError(avahi_client_errno(m_client)));
        return;
      }
    } else if (again || !avahi_entry_group_is_empty(m_group)) {
      avahi_entry_group_reset(m_group);
    }
    addService();
  }

  void addService() {
    int error = avahi_entry_group_add_service_strlst(
        m_group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, static_cast<AvahiPublishFlags>(0),
        m_name.c_str(), m_type.c_str(), nullptr, nullptr, m_port, nullptr);
    if (error == AVAHI_ERR_COLLISION) {
      renameAfterCollision();
      return;
    }
    if (error >= 0)
      error = avahi_entry_group_commit(m_group);
    if (error < 0)
      report(platform::ServiceState::Failed, avahiError(error));
  }

  void renameAfterCollision() {
    char* alternative = avahi_alternative_service_name(m_name.c_str());
    m_name = alternative;
    avahi_free(alternative);
    report(platform::ServiceState::Waiting, avahiError(AVAHI_ERR_COLLISION));
    avahi_entry_group_reset(m_group);
    addService();
  }

  static void groupChanged(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self) {
    static_cast<AvahiAdvertisement*>(self)->groupChanged(group, state);
  }

  void groupChanged(AvahiEntryGroup* group, AvahiEntryGroupState state) {
    m_group = group;
    switch (state) {
      case AVAHI_ENTRY_GROUP_ESTABLISHED:
        report(platform::ServiceState::Ready);
        break;
      case AVAHI_ENTRY_GROUP_COLLISION:
        renameAfterCollision();
        break;
      case AVAHI_ENTRY_GROUP_FAILURE:
        report(platform::ServiceState::Failed,
               avahiError(avahi_client_errno(avahi_entry_group_get_client(group))));
        break;
      case AVAHI_ENTRY_GROUP_UNCOMMITED:
      case AVAHI_ENTRY_GROUP_REGISTERING:
        break;
    }
  }

  runtime::Executor& m_callbacks;
  std::string m_name;
  const std::string m_type;
  const std::uint16_t m_port;
  std::shared_ptr<Reporter> m_report;
  AvahiThreadedPoll* m_poll = nullptr;
  AvahiClient* m_client = nullptr;
  AvahiEntryGroup* m_group = nullptr;
  bool m_failed = false;
};

class AvahiServiceAdvertiser final : public platform::ServiceAdvertiser {
 public:
  std::unique_ptr<platform::Advertisement> advertise(
      runtime::Executor& callbacks, std::string name, std::string type, std::uint16_t port,
      std::function<void(platform::ServiceState, std::optional<base::PlatformError>)> onState)
      override {
    return std::make_unique<AvahiAdvertisement>(callbacks, avahiServiceName(name), std::move(type),
                                                port, std::move(onState));
  }
};

}  // namespace

std::string avahiServiceName(std::string_view name) {
  constexpr std::size_t kLongest = 63;  // a DNS label
  std::string text = base::wellFormedUtf8(name);
  if (text.size() > kLongest) {
    std::size_t cut = kLongest;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
      --cut;
    text.resize(cut);
  }
  return text;
}

std::unique_ptr<platform::ServiceAdvertiser> makeAvahiServiceAdvertiser() {
  return std::make_unique<AvahiServiceAdvertiser>();
}

}  // namespace qel::host::linux_system
