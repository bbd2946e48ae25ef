// Which application is in front and which applications run, told to the server as the tablet's
// messages: the front application on every activation (its process id always, its message when
// it can be named) and the list of ordinary applications when they change.
//
// A desktop with many applications whose windows come and go all the time must not keep the main
// thread busy: an application's icon is read and encoded once while it runs, changes that come
// close together are told in one list, and a list like the last one is not sent again.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <qel/wire_messages.hpp>

#include "platform/AppCatalog.hpp"
#include "platform/ImageCodec.hpp"
#include "platform/Workspace.hpp"
#include "runtime/Executor.hpp"

namespace qel::host::profiles {

// The size of the icon in front-app and app-list messages.
inline constexpr double kAppIconPoints = 64;

// Main thread. Made with no callbacks and not observing; the server sets the callbacks before each
// start.
class AppMonitor : public std::enable_shared_from_this<AppMonitor> {
 public:
  // The shortest time between two lists told of changes: the changes meanwhile go in the next.
  static constexpr base::Duration kListInterval = std::chrono::milliseconds(250);
  // The most applications whose description (icon included) is kept; those beyond it, in the
  // workspace's order, are described again for each list.
  static constexpr std::size_t kKeptApplications = 1024;

  // `main` is the executor of the workspace's events, where the lists due later are made.
  static std::shared_ptr<AppMonitor> make(platform::Workspace& workspace,
                                          platform::AppCatalog& catalog,
                                          platform::ImageCodec& codec, runtime::Executor& main);
  AppMonitor(const AppMonitor&) = delete;
  AppMonitor& operator=(const AppMonitor&) = delete;
  ~AppMonitor();

  // Each may be empty; called on the main thread while started.
  std::function<void(const wire::FrontAppMessage&)> onFrontAppChanged;
  std::function<void(std::int32_t pid)> onFrontPIDChanged;
  std::function<void(const wire::AppListMessage&)> onAppListChanged;

  // Observes the workspace, holding the monitor weakly, and reports the front application (when
  // there is one) and the list at once. A second start replaces the observers of the first, so
  // that every change is still reported.
  void start();
  // No callback runs after it until the next start.
  void stop();
  bool started() const { return m_observer.has_value(); }

  // The application's process id, then (when it has an app key) its message.
  void reportFrontApp(const platform::RunningApp& app);
  // The ordinary applications that have an app key, in the workspace's order, at once and
  // whether or not they changed.
  void reportAppList();

  // What the tablet is told of `app`: its app key as bundle id and app key, its short name, its
  // icon; `fallback` stands in for a missing app key and a missing name.
  wire::FrontAppMessage describe(const platform::RunningApp& app, std::string_view fallback);

 private:
  // A running application as its process and app key name it.
  using AppId = std::pair<std::int32_t, std::string>;
  struct Kept {
    std::optional<std::string> iconPng;  // Base64
    std::optional<std::string> localizedName;
    std::string name;  // made from `localizedName`
  };

  AppMonitor(platform::Workspace& workspace, platform::AppCatalog& catalog,
             platform::ImageCodec& codec, runtime::Executor& main)
      : m_workspace(workspace), m_catalog(catalog), m_codec(codec), m_main(main) {}

  // A launch or an end: a list now, or once the interval since the last one has passed.
  void listChanged();
  void sendList(bool evenUnchanged);
  std::optional<std::string> encodedIcon(const std::optional<base::Image>& icon);
  static AppId idOf(const platform::RunningApp& app, std::string_view fallback);
  static wire::FrontAppMessage message(const AppId& id, const Kept& kept);

  platform::Workspace& m_workspace;
  platform::AppCatalog& m_catalog;
  platform::ImageCodec& m_codec;
  runtime::Executor& m_main;
  std::optional<base::Subscription> m_observer;
  std::map<AppId, Kept> m_kept;
  runtime::TimerHandle m_listDue;
  std::optional<base::MonoTime> m_lastListAt;
  std::optional<wire::AppListMessage> m_lastList;
};

// The short name the tablet shows: trimmed, without a trailing version ("Paint 3.1.2") or year
// ("Sketch 2024"), without a leading "Adobe ", an all-lower-case name capitalised; `fallback`
// when nothing is left or there is no name.
std::string normalizedAppName(std::optional<std::string_view> name, std::string_view fallback);

// `image` drawn into a square of `size` points as PNG; none without an image or when no PNG can
// be made.
std::optional<base::Bytes> pngIconData(const std::optional<base::Image>& image, double size,
                                       platform::ImageCodec& codec);

}  // namespace qel::host::profiles
