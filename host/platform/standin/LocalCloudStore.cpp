/*
 * Keeps a key-value store in a map, loads it from an optional file at construction, and writes the
 * whole map back after every set or injected change. Subscribers live in a shared block that
 * subscriptions and posted notifications reach only through weak pointers, so either can outlive
 * the store and then does nothing. Injected changes update the map at once, while their
 * notification runs later on the main executor.
 */
#include "platform/standin/LocalCloudStore.hpp"

#include <fstream>
#include <sstream>

#include "qel/json.hpp"

namespace qel::host::standin {

struct LocalCloudStore::Subscribers {
  std::map<std::uint64_t, ExternalChange> handlers;
  std::uint64_t next = 1;
};

LocalCloudStore::LocalCloudStore(runtime::Executor& main, std::optional<std::filesystem::path> file)
    : m_main(main), m_file(std::move(file)), m_subscribers(std::make_shared<Subscribers>()) {
  if (!m_file)
    return;
  // A missing or unreadable file yields empty text, which fails to parse, so the store starts
  // empty.
  std::ifstream in(*m_file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto parsed = json::parse_value(text.str());
  if (!parsed || parsed->kind() != json::Value::Kind::Object)
    return;
  // Each entry is turned back into text for the tagged decoder; entries that do not decode are
  // skipped rather than ending the load.
  for (const auto& [key, tagged] : parsed->as_object())
    if (auto value = platform::decodeTaggedValue(json::to_compact_text(tagged)))
      m_values.insert_or_assign(key, std::move(*value));
}

LocalCloudStore::~LocalCloudStore() = default;

std::optional<platform::DefaultsValue> LocalCloudStore::object(std::string_view key) {
  auto found = m_values.find(key);
  if (found == m_values.end())
    return std::nullopt;
  return found->second;
}

void LocalCloudStore::setData(std::string_view key, base::Bytes value) {
  m_values.insert_or_assign(std::string(key), platform::DefaultsValue(std::move(value)));
  save();
}

void LocalCloudStore::setString(std::string_view key, std::string value) {
  m_values.insert_or_assign(std::string(key), platform::DefaultsValue(std::move(value)));
  save();
}

void LocalCloudStore::synchronize() {
  // No transfer happens; the count only lets tests see that a sync was asked for.
  ++m_synchronizeCount;
}

base::Subscription LocalCloudStore::onExternalChange(ExternalChange handler) {
  // Ids start at 1 and are never reused, so a stale subscription can never erase a later handler.
  const std::uint64_t id = m_subscribers->next++;
  m_subscribers->handlers.emplace(id, std::move(handler));
  return base::Subscription([weak = std::weak_ptr<Subscribers>(m_subscribers), id] {
    if (auto subscribers = weak.lock())
      subscribers->handlers.erase(id);
  });
}

void LocalCloudStore::injectExternalChange(
    std::vector<std::pair<std::string, std::optional<platform::DefaultsValue>>> changes,
    std::optional<std::vector<std::string>> notifiedKeys) {
  for (auto& [key, value] : changes) {
    if (value)
      m_values.insert_or_assign(key, std::move(*value));
    else
      m_values.erase(key);
  }
  // Saved before the notification is posted, so a handler that reads back already sees the new
  // values.
  save();
  m_main.post([weak = std::weak_ptr<Subscribers>(m_subscribers), keys = std::move(notifiedKeys)] {
    auto subscribers = weak.lock();
    if (!subscribers)
      return;
    // A handler may end its own subscription: call a copy of the ids.
    std::vector<std::uint64_t> ids;
    for (const auto& entry : subscribers->handlers)
      ids.push_back(entry.first);
    for (auto id : ids)
      if (auto handler = subscribers->handlers.find(id); handler != subscribers->handlers.end())
        handler->second(keys);
  });
}

void LocalCloudStore::save() {
  if (!m_file)
    return;
  json::Writer writer;
  writer.begin_object();
  for (const auto& [key, value] : m_values) {
    writer.key(key);
    auto tagged = json::parse_value(platform::encodeTaggedValue(value));
    writer.value(*tagged);
  }
  writer.end_object();
  // Written beside the file and swapped in, so that a crash leaves the old or the new file.
  auto temporary = *m_file;
  temporary += ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << writer.text();
    if (!out)
      return;
  }
  std::error_code error;
  // The error_code overload keeps a failed rename from throwing out of a setter.
  std::filesystem::rename(temporary, *m_file, error);
}

}  // namespace qel::host::standin
