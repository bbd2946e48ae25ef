#!/usr/bin/env python3
"""Checks that libqelcore.so exports exactly the entry points of the table, that each has a
name the interface knows, and that the committed qelcore.h is the one the table generates.

    capi_exports_test.py NM LIBRARY SYMBOLS GENERATED_HEADER COMMITTED_HEADER
"""

import subprocess
import sys

OBJECTS = {
    "json_api": ["new", "call", "live_objects"],
    "profile_store": ["new", "with_presets", "apply_changed", "apply_snapshot", "current",
                      "delete", "import_if_missing", "load_json", "presets", "resolve",
                      "revision", "save_json", "snapshot", "upsert", "user_profiles"],
    "preset_library": ["builtin", "from_profiles", "every_other_app", "failures", "preset_for",
                       "preset_with_id", "presets"],
    # The method `release` would take the name of the handle's release: it crosses as
    # release_held.
    "latch_state": ["new", "active", "held", "hold", "key_packet", "latched", "merge",
                    "one_shot", "release_held", "release_all", "route_key", "route_text",
                    "set_latched", "set_one_shot", "toggle"],
    "two_finger_router": ["new", "finish", "handle"],
    "two_finger_tracker": ["new", "cancel", "end", "is_active", "touches"],
    "fallback_accumulator": ["new", "feed", "feed_deltas", "reset"],
}

FREE_FUNCTIONS = """
action_type_from_name action_type_name action_type_names qel_action_from_name qel_action_name
qel_action_names key_color_from_name key_color_name key_color_names mouse_button_from_name
mouse_button_name mouse_button_names two_finger_mode_from_name two_finger_mode_name
two_finger_mode_names gesture_delivery_from_name gesture_delivery_name gesture_delivery_names
pan_delivery_from_name pan_delivery_name pan_delivery_names
hardware_key_for_host is_modifier_hid named_key_for_hid named_key_from_name named_key_hid
named_key_name named_key_names us_key_for_char us_key_for_hid
compare_timestamps is_rfc3339 profile_timestamp_after profile_timestamp_now
decode_app_list decode_front_app decode_gesture decode_host_stats decode_key_packet
decode_key_shortcut decode_layout_info decode_notice decode_open_setup decode_profile_changed
decode_profile_delete decode_profile_upsert decode_profiles_snapshot decode_server_notices
decode_source decode_text encode_app_list encode_front_app encode_gesture encode_host_stats
encode_key_packet encode_key_shortcut encode_layout_info encode_notice encode_open_setup
encode_profile_changed encode_profile_delete encode_profile_upsert encode_profiles_snapshot
encode_server_notices encode_source encode_text capability_names notice_codes
is_profiles_snapshot_request qel_message_type_code qel_message_type_from_code validate_gesture
validate_key_shortcut
capability_host_aware_keys capability_text_input capability_key_shortcut capability_layout_info
capability_two_finger capability_pen_v2 capability_profiles capability_notice_codes
capability_host_stats capability_open_setup notice_capture_failed notice_capture_fell_back
notice_capture_window_closed notice_display_asleep notice_computer_locked notice_key_unavailable
notice_gesture_fallback notice_accessibility_missing notice_local_network_missing
notice_screen_recording_missing notice_needs_relaunch hid_left_control hid_left_shift
hid_left_option hid_left_command hid_right_control hid_right_shift hid_right_option
hid_right_command every_other_app_key preset_updated_at migrated_updated_at input_model_version
modifier_label resolve_modifiers makes_shortcuts host_os_from_name modifiers_to_velmark
modifiers_from_velmark
host_capabilities key_latch_merge key_latch_route route_key route_text
decode_profile encode_profile normalize_app_key profile_applies_to profile_defaults
profile_is_newer profile_issues profiles_overlap shortcut_for_host shortcut_has_host_overrides
shortcut_with_host_edit validate_profile
builtin_presets parse_preset_file
default_action effective_action finger_pen_action follows_system pencil_gesture_response
tap_action
guard_shortcut is_closing_combination redo_shortcut resolve_shortcut undo_shortcut
uses_ctrl_shift_z_redo
decode_pencil_packet encode_pencil_packet
""".split()


def known_entry_points():
    names = {"qel_" + name for name in FREE_FUNCTIONS}
    for prefix, operations in OBJECTS.items():
        names |= {f"qel_{prefix}_{op}" for op in operations + ["retain", "release"]}
    return names


def main():
    nm, library, symbols_file, generated_header, committed_header = sys.argv[1:]
    failures = []

    known = known_entry_points()
    if len(FREE_FUNCTIONS) != 145 or len(known) != 211:
        failures.append(f"the list of known names is off: {len(FREE_FUNCTIONS)} free functions, "
                        f"{len(known)} entry points")

    table = [line.strip() for line in open(symbols_file) if line.strip()]
    if len(table) != len(set(table)):
        failures.append("the table names an entry point twice")
    for name in table:
        if name != "qel_buf_free" and name not in known:
            failures.append(f"{name} is not an entry point of the interface")

    listing = subprocess.run([nm, "-D", "--defined-only", library], check=True,
                             capture_output=True, text=True).stdout
    exported = {line.split()[-1] for line in listing.splitlines() if line.strip()}
    if exported != set(table):
        failures.append(f"exported but not in the table: {sorted(exported - set(table))}")
        failures.append(f"in the table but not exported: {sorted(set(table) - exported)}")

    if open(generated_header).read() != open(committed_header).read():
        failures.append(f"{committed_header} is stale: run core/capi/gen_capi.py "
                        "core/capi/entry_points.table --header core/include/qelcore.h")

    missing = sorted(known - set(table))
    if missing:
        failures.append(f"known entry points not in the table: {missing}")

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
