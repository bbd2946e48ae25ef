// The one way the profile editors store a change: the library's entry is fetched again by the
// normalised app key, the change is made to that fresh copy (so that what a tablet or another
// window changed meanwhile survives), and the copy is saved only when it differs from what was
// fetched, stamped later than it. A save the store refuses is told to the person as a short
// notice, since the editors show what the library holds and the change would otherwise vanish
// without a word.
//
// Main thread.
#pragma once

#include <functional>
#include <string_view>

#include <qel/profile.hpp>

#include "ports/ServerPorts.hpp"
#include "profiles/ProfileLibrary.hpp"

namespace qel::host::profiles {

enum class WriteOutcome : unsigned char {
  dropped,    // the entry is gone from the library
  unchanged,  // the change left the profile as it was: nothing saved or sent
  saved,
  refused,  // the store kept the profile out; the notice said so
};

class ProfileWriter {
 public:
  // Both outlive the writer; `notices` may be none (nothing is shown then).
  explicit ProfileWriter(ProfileLibrary& library, ports::NoticePresenter* notices = nullptr)
      : m_library(library), m_notices(notices) {}

  ProfileLibrary& library() const { return m_library; }
  // The library's entry for an app key as stored (normalised here).
  std::optional<ProfileEntry> fetch(std::string_view appKey) const;

  // `appKey`: the shown profile's, as stored. `change` edits the fetched copy.
  WriteOutcome write(std::string_view appKey,
                     const std::function<void(profile::Profile&)>& change) const;

 private:
  ProfileLibrary& m_library;
  ports::NoticePresenter* m_notices;
};

}  // namespace qel::host::profiles
