qel_add_test(server_controller_test server_controller_test.cpp
  LIBS qel::host_doubles_world qel::host_test_support qel::tablet_sim)
qel_add_test(server_streaming_test streaming_test.cpp
  LIBS qel::host_doubles_world qel::host_test_support qel::tablet_sim)
qel_add_test(server_video_output_test video_output_test.cpp
  LIBS qel::host_doubles_world qel::host_platform_linux qel::host_test_support
  qel::tablet_sim)
qel_add_test(server_dispatch_test server_dispatch_test.cpp
  LIBS qel::host_doubles_world qel::host_test_support qel::tablet_sim)
qel_add_test(server_headless_display_test headless_display_test.cpp
  LIBS qel::host_doubles_world qel::host_test_support qel::tablet_sim)
qel_add_test(server_settings_test server_settings_test.cpp
  LIBS qel::host_doubles_world qel::host_test_support)
qel_add_test(server_source_choice_test source_choice_test.cpp
  LIBS qel::host_doubles_world qel::host_test_support qel::tablet_sim)
qel_add_test(server_picker_choice_test picker_choice_test.cpp
  LIBS qel::host_doubles_world qel::host_test_support qel::tablet_sim)
qel_add_test(server_hot_keys_on_x_test server_hot_keys_on_x_test.cpp
  LIBS qel::host_doubles_world qel::host_test_support qel::host_platform_linux X11::X11 X11::Xtst
  LABELS x11)
