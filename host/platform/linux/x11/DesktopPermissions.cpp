/*
 * Answers the host's permission questions on Linux from two sources: an optional simulated
 * permissions file in JSON, and facts the X server reports. parseSimulatedPermissions turns the
 * file's text into SimulatedPermissions, leaving each member empty when the file does not name it.
 * DesktopPermissions::simulated() reads the file again only when its modification time or size has
 * changed. Each question first takes the file's answer; failing that, it falls back to facts(),
 * which asks the X server once and caches the result, or to a fixed default.
 */
#include "platform/linux/x11/DesktopPermissions.hpp"

#include <fstream>
#include <sstream>

#include <qel/json.hpp>

#include "platform/linux/system/AvahiDaemonProbe.hpp"

namespace qel::host::linux_x11 {
namespace {

// Three outcomes: empty when the member is absent, an error naming the member when it is present
// but not a boolean, and the value otherwise. Callers treat absent as having no opinion and fall
// through to the next source.
std::expected<std::optional<bool>, std::string> readBool(const json::Object& object,
                                                         std::string_view name) {
  const auto found = object.find(name);
  if (found == object.end())
    return std::nullopt;
  if (found->second.kind() != json::ValueKind::Boolean)
    return std::unexpected(std::string(name) + " is not true or false");
  return found->second.as_bool();
}

// Matches a string member against a fixed table of text and enum pairs. A member that is not a
// string, or a string outside the table, gets an error that lists every accepted text, for example
// `session is not one of "x11", "wayland", "none"`.
template <class E, std::size_t N>
std::expected<std::optional<E>, std::string> readChoice(
    const json::Object& object, std::string_view name,
    const std::array<std::pair<const char*, E>, N>& choices) {
  const auto found = object.find(name);
  if (found == object.end())
    return std::nullopt;
  if (found->second.kind() == json::ValueKind::String)
    for (const auto& [text, value] : choices)
      if (found->second.as_string() == text)
        return value;
  std::string expected;
  // Builds the quoted list; only the first entry has no leading comma.
  for (const auto& [text, value] : choices)
    expected += (expected.empty() ? "\"" : ", \"") + std::string(text) + "\"";
  return std::unexpected(std::string(name) + " is not one of " + expected);
}

// Two levels of optional: the outer one is empty when the member is absent, the inner one is empty
// when the member is JSON null, and both hold a value for text. This lets `"codeRequirement":
// null` mean "no identity", which is different from not naming it.
std::expected<std::optional<std::optional<std::string>>, std::string> readNullableText(
    const json::Object& object, std::string_view name) {
  const auto found = object.find(name);
  if (found == object.end())
    return std::nullopt;
  if (found->second.is_null())
    return std::optional<std::optional<std::string>>(std::optional<std::string>());
  if (found->second.kind() != json::ValueKind::String)
    return std::unexpected(std::string(name) + " is not a text or null");
  return std::optional<std::optional<std::string>>(found->second.as_string());
}

// The three facts of one object into `into`.
std::expected<void, std::string> readFacts(const json::Object& object, SimulatedPermissions& into) {
  // Only the members that are present overwrite their target, so facts missing from `object` keep
  // what `into` held. The first member of the wrong type stops the loop with its error.
  for (auto [name, target] :
       {std::pair{"trusted", &into.trusted}, std::pair{"postEvents", &into.postEvents},
        std::pair{"screenCapture", &into.screenCapture}}) {
    auto value = readBool(object, name);
    if (!value)
      return std::unexpected(value.error());
    if (*value)
      *target = *value;
  }
  return {};
}

}  // namespace

// The checks run in order: syntax, then the top-level type, then the three facts, then "fresh",
// then each later member. The first failure returns its error and discards the partial result.
std::expected<SimulatedPermissions, std::string> parseSimulatedPermissions(std::string_view text,
                                                                           PermissionsCopy copy) {
  auto parsed = json::parse_value(text);
  if (!parsed)
    return std::unexpected(parsed.error().text());
  if (parsed->kind() != json::ValueKind::Object)
    return std::unexpected("not a JSON object");
  const auto& object = parsed->as_object();
  SimulatedPermissions result;
  if (auto facts = readFacts(object, result); !facts)
    return std::unexpected(facts.error());
  // The fresh block is checked even for the running copy, so a malformed "fresh" rejects the whole
  // file for both copies.
  if (const auto fresh = object.find("fresh"); fresh != object.end()) {
    if (fresh->second.kind() != json::ValueKind::Object)
      return std::unexpected("fresh is not an object");
    SimulatedPermissions freshFacts;
    if (auto facts = readFacts(fresh->second.as_object(), freshFacts); !facts)
      return std::unexpected("fresh: " + facts.error());
    // For the fresh copy, each fact that "fresh" names overrides the top-level one. For example,
    // top-level screenCapture false with fresh screenCapture true gives true to the fresh copy and
    // false to the running copy.
    if (copy == PermissionsCopy::fresh) {
      if (freshFacts.trusted)
        result.trusted = freshFacts.trusted;
      if (freshFacts.postEvents)
        result.postEvents = freshFacts.postEvents;
      if (freshFacts.screenCapture)
        result.screenCapture = freshFacts.screenCapture;
    }
  }
  auto live =
      readChoice(object, "liveAccessibility",
                 std::array{std::pair{"works", platform::LiveAccessibility::works},
                            std::pair{"denied", platform::LiveAccessibility::denied},
                            std::pair{"undecided", platform::LiveAccessibility::undecided}});
  if (!live)
    return std::unexpected(live.error());
  result.live = *live;
  auto names =
      readChoice(object, "windowNames",
                 std::array{std::pair{"shown", platform::OtherWindowNames::shown},
                            std::pair{"hidden", platform::OtherWindowNames::hidden},
                            std::pair{"undecided", platform::OtherWindowNames::undecided}});
  if (!names)
    return std::unexpected(names.error());
  result.windowNames = *names;
  // A missing windowOwners is the same as an empty list. A single element that is not text rejects
  // the file.
  if (const auto owners = object.find("windowOwners"); owners != object.end()) {
    if (owners->second.kind() != json::ValueKind::Array)
      return std::unexpected("windowOwners is not a list of texts");
    for (const auto& owner : owners->second.as_array()) {
      if (owner.kind() != json::ValueKind::String)
        return std::unexpected("windowOwners is not a list of texts");
      result.windowOwners.push_back(owner.as_string());
    }
  }
  auto session = readChoice(object, "session",
                            std::array{std::pair{"x11", platform::DisplaySession::x11},
                                       std::pair{"wayland", platform::DisplaySession::wayland},
                                       std::pair{"none", platform::DisplaySession::none}});
  if (!session)
    return std::unexpected(session.error());
  result.session = *session;
  auto daemon = readBool(object, "discoveryDaemon");
  if (!daemon)
    return std::unexpected(daemon.error());
  result.discoveryDaemon = *daemon;
  auto requirement = readNullableText(object, "codeRequirement");
  if (!requirement)
    return std::unexpected(requirement.error());
  // The two-level optional is kept as it is, so codeRequirement() can tell a null in the file
  // apart from a missing member.
  result.codeRequirement = *requirement;
  auto identifier = readNullableText(object, "bundleIdentifier");
  if (!identifier)
    return std::unexpected(identifier.error());
  result.bundleIdentifier = *identifier;
  return result;
}

DesktopPermissions::DesktopPermissions(Options options, runtime::Logger log)
    : m_options(std::move(options)), m_log(std::move(log)) {}

// Filled on the first call and never reset, so later changes on the X server do not show here.
const X11PermissionFacts& DesktopPermissions::facts() {
  if (!m_facts)
    m_facts = readX11PermissionFacts(m_options.displayName, m_options.sessionType);
  return *m_facts;
}

// Each call runs stat on the file. If the modification time and size match the last read, the
// earlier outcome is returned, including an earlier failure as nullptr, so a broken file is logged
// once per change rather than once per question.
const SimulatedPermissions* DesktopPermissions::simulated() {
  if (!m_options.simulatedFile)
    return nullptr;
  struct stat status {};
  std::optional<std::pair<timespec, off_t>> stamp;
  if (::stat(m_options.simulatedFile->c_str(), &status) == 0)
    stamp = std::pair(status.st_mtim, status.st_size);
  // Two missing stamps count as the same, so a file that stays missing is not reported again. A
  // missing stamp against a present one counts as a change.
  const auto same = [](const auto& a, const auto& b) {
    if (!a || !b)
      return !a && !b;
    return a->first.tv_sec == b->first.tv_sec && a->first.tv_nsec == b->first.tv_nsec &&
           a->second == b->second;
  };
  // m_readOnce forces the first read: before it, the empty stored stamp would match a missing file
  // and skip the first report.
  if (m_readOnce && same(stamp, m_fileStamp))
    return m_simulated ? &*m_simulated : nullptr;
  m_readOnce = true;
  m_fileStamp = stamp;
  // Cleared before parsing, so a failed reread answers nullptr rather than the previous content.
  m_simulated.reset();
  const auto name = m_options.simulatedFile->string();
  if (!stamp) {
    m_log.error("simulated permissions: %{public}s cannot be read; the X server's answers count",
                name);
    return nullptr;
  }
  // The whole file is read as bytes into one string for the parser.
  std::ifstream file(*m_options.simulatedFile, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  auto parsed = parseSimulatedPermissions(text.str(), m_options.copy);
  if (!parsed) {
    m_log.error("simulated permissions: %{public}s: %{public}s; the X server's answers count", name,
                parsed.error());
    return nullptr;
  }
  m_simulated = std::move(*parsed);
  return &*m_simulated;
}

// The same pattern holds for every fact: the file's answer when the file is readable and names
// that fact, otherwise the X server's cached facts.
bool DesktopPermissions::processTrusted() {
  if (const auto* file = simulated(); file && file->trusted)
    return *file->trusted;
  return facts().trusted;
}

bool DesktopPermissions::postEventPreflight() {
  if (const auto* file = simulated(); file && file->postEvents)
    return *file->postEvents;
  return facts().postEvents;
}

bool DesktopPermissions::screenCapturePreflight() {
  if (const auto* file = simulated(); file && file->screenCapture)
    return *file->screenCapture;
  return facts().screenCapture;
}

// The timeout is not used. Without a file answer, a trusted process gives works and an untrusted
// one gives undecided, never denied.
platform::LiveAccessibility DesktopPermissions::liveAccessibilityQuery(base::Duration) {
  if (const auto* file = simulated(); file && file->live)
    return *file->live;
  return processTrusted() ? platform::LiveAccessibility::works
                          : platform::LiveAccessibility::undecided;
}

// Without a readable file the answer is always undecided. A file that names no windowNames gives
// hidden only when screenCapture is explicitly false; comparing an empty optional with false
// yields false, so an absent screenCapture gives undecided.
platform::OtherWindowNames DesktopPermissions::otherWindowNames() {
  const auto* file = simulated();
  if (!file)
    return platform::OtherWindowNames::undecided;
  if (file->windowNames)
    return *file->windowNames;
  return file->screenCapture == false ? platform::OtherWindowNames::hidden
                                      : platform::OtherWindowNames::undecided;
}

// Empty without a readable file, and also when the file lists no owners.
std::vector<std::string> DesktopPermissions::onScreenWindowOwners() {
  if (const auto* file = simulated())
    return file->windowOwners;
  return {};
}

platform::DisplaySession DesktopPermissions::displaySession() {
  if (const auto* file = simulated(); file && file->session)
    return *file->session;
  return facts().session;
}

// Without a file answer, the Avahi daemon is asked again on every call; its answer is not cached
// here.
bool DesktopPermissions::discoveryDaemonAnswers() {
  if (const auto* file = simulated(); file && file->discoveryDaemon)
    return *file->discoveryDaemon;
  return linux_system::avahiDaemonAnswers();
}

// A file that names null gives none, the same as having no file.
std::optional<std::string> DesktopPermissions::codeRequirement() {
  if (const auto* file = simulated(); file && file->codeRequirement)
    return *file->codeRequirement;
  return std::nullopt;
}

// A file that names null gives none; without a file, or without the member, the fixed identifier
// is returned.
std::optional<std::string> DesktopPermissions::bundleIdentifier() {
  if (const auto* file = simulated(); file && file->bundleIdentifier)
    return *file->bundleIdentifier;
  return std::string("com.vosk.qelhost");
}

}  // namespace qel::host::linux_x11
