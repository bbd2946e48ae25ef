#include "settings/CloudStore.hpp"

#include "qel/json.hpp"

namespace qel::host::settings {

CloudStore::CloudStore(platform::CloudKeyValueStore& kvs, platform::UserDefaults& defaults,
                       runtime::Logger log)
    : m_kvs(kvs), m_defaults(defaults), m_log(std::move(log)) {
  // The subscription ends with this object, so the handler never outlives it.
  m_subscription = m_kvs.onExternalChange(
      [this](const std::optional<std::vector<std::string>>& keys) { handleExternalChange(keys); });
  m_kvs.synchronize();
}

std::optional<base::Bytes> CloudStore::data(std::string_view key) {
  if (auto synced = m_kvs.data(key))
    return synced;
  return m_defaults.data(key);
}

std::optional<std::string> CloudStore::string(std::string_view key) {
  if (auto synced = m_kvs.string(key))
    return synced;
  return m_defaults.string(key);
}

void CloudStore::setData(std::string_view key, base::Bytes value) {
  m_defaults.set(key, value);
  m_kvs.setData(key, std::move(value));
  m_kvs.synchronize();
}

void CloudStore::setString(std::string_view key, std::string value) {
  m_defaults.set(key, value);
  m_kvs.setString(key, std::move(value));
  m_kvs.synchronize();
}

namespace {

std::string_view asText(const base::Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The JSON kind of stored data, or none when it is not JSON.
std::optional<json::Value::Kind> jsonKind(const base::Bytes& bytes) {
  auto parsed = json::parse_value(asText(bytes));
  if (!parsed)
    return std::nullopt;
  const auto kind = parsed->kind();
  // Numbers are one kind here, whatever their text looked like.
  if (kind == json::Value::Kind::Negative || kind == json::Value::Kind::Float)
    return json::Value::Kind::Unsigned;
  return kind;
}

template <class T>
struct Wanted;
template <>
struct Wanted<bool> {
  static constexpr std::string_view kName = "a boolean";
  static json::Result<bool> read(json::Value&& value) {
    return json::Strict::read_bool(std::move(value));
  }
};
template <>
struct Wanted<std::vector<std::string>> {
  static constexpr std::string_view kName = "a list of strings";
  static json::Result<std::vector<std::string>> read(json::Value&& value) {
    return json::read_string_list(std::move(value));
  }
};

}  // namespace

template <class T>
std::optional<T> CloudStore::decodedValue(std::string_view key) {
  auto decode = [&](const base::Bytes& bytes, std::string_view where) -> std::optional<T> {
    auto parsed = json::parse_value(asText(bytes));
    auto read = parsed ? Wanted<T>::read(std::move(*parsed))
                       : json::Result<T>(std::unexpected(std::move(parsed.error())));
    if (!read) {
      m_log.error("%{public}s value of %{public}s is not %{public}s: %{public}s", where, key,
                  Wanted<T>::kName, read.error().text());
      return std::nullopt;
    }
    return std::move(*read);
  };
  // A synced value that does not read falls back to this machine's copy rather than to nothing:
  // the caller would otherwise apply its default and write that back over the real setting.
  if (auto synced = m_kvs.data(key)) {
    if (auto value = decode(*synced, "synced"))
      return value;
  }
  if (auto mirrored = m_defaults.data(key))
    return decode(*mirrored, "stored");
  return std::nullopt;
}

template std::optional<bool> CloudStore::decodedValue<bool>(std::string_view);
template std::optional<std::vector<std::string>> CloudStore::decodedValue<std::vector<std::string>>(
    std::string_view);

void CloudStore::handleExternalChange(const std::optional<std::vector<std::string>>& changedKeys) {
  // A change that names no keys says nothing that could be copied.
  if (!changedKeys)
    return;
  for (const std::string& key : *changedKeys)
    mirror(key);
  if (onExternalChange)
    onExternalChange(*changedKeys);
}

// Copies one key's synced value into the mirror. A key keeps one form: data or a string, and data
// holds JSON of one kind. A value from outside in another form than the mirror holds did not come
// from this program's writers and would only replace a good setting with one nobody can read, so
// it is left out of the mirror (reads fall back to the mirror when the synced value is unusable).
void CloudStore::mirror(const std::string& key) {
  const auto synced = m_kvs.object(key);
  if (!synced)
    return;  // gone from the synced store: the mirror keeps its value
  if (!synced->data() && !synced->string()) {
    m_log.error(
        "synced %{public}s ignored: it arrived as %{public}s; only data or a string is kept", key,
        synced->kindName());
    return;
  }
  if (const auto mirrored = m_defaults.object(key)) {
    if ((mirrored->data() && synced->string()) || (mirrored->string() && synced->data())) {
      m_log.error("synced %{public}s ignored: it arrived as %{public}s where %{public}s is kept",
                  key, synced->kindName(), mirrored->kindName());
      return;
    }
    if (mirrored->data() && synced->data()) {
      const auto kept = jsonKind(*mirrored->data());
      if (kept && jsonKind(*synced->data()) != kept) {
        m_log.error("synced %{public}s ignored: its data is not JSON of the kind kept", key);
        return;
      }
    }
  }
  m_defaults.set(key, *synced);
}

}  // namespace qel::host::settings
