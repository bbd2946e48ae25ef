// The Pen tab of a profile: whether the Pencil's double-tap and squeeze follow the tablet's
// setting or run this profile's actions (and which), barrel roll, the stylus's buttons and eraser
// end, buttons while hovering, and undoing strokes the palm started. Every change is stored at
// once through the writer, each value written explicitly, true as well as false.
//
// Main thread.
#pragma once

#include <QCheckBox>
#include <QWidget>
#include <functional>
#include <vector>

#include "platform/KeyboardLayouts.hpp"
#include "profiles/ProfileWriter.hpp"
#include "profiles/widgets/ActionEditors.hpp"
#include "profiles/widgets/FormControls.hpp"
#include "profiles/widgets/ProfileForm.hpp"

namespace qel::host::profiles {

class PenTab final : public QWidget {
 public:
  // `writer` and `keys` outlive the tab.
  PenTab(const ProfileWriter& writer, platform::KeyTranslator& keys, ProfileEntry entry,
         QWidget* parent = nullptr);

  void setEntry(ProfileEntry entry);

  // Controls, for tests. The follow-system options: 0 the tablet's settings, 1 custom.
  RadioOptions& followSystem() { return *m_follow; }
  bool customRowsShown() const { return !m_doubleTap->parentWidget()->isHidden(); }
  QCheckBox& barrelRoll() { return *m_barrelRoll; }
  QCheckBox& buttonsWhileHovering() { return *m_hovering; }
  QCheckBox& ignorePalm() { return *m_palm; }
  SlotRow& slotRow(actions::ActionSlot slot);

 private:
  void write(const std::function<void(profile::ProfilePen&)>& change);
  void fill();

  const ProfileWriter& m_writer;
  ProfileEntry m_entry;
  ProfileFormSection* m_pencil = nullptr;
  RadioOptions* m_follow = nullptr;
  SlotRow* m_doubleTap = nullptr;
  SlotRow* m_squeeze = nullptr;
  QCheckBox* m_barrelRoll = nullptr;
  QCheckBox* m_hovering = nullptr;
  QCheckBox* m_palm = nullptr;
  std::vector<SlotRow*> m_slots;
};

}  // namespace qel::host::profiles
