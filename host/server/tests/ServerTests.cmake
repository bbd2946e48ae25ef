qel_add_test(server_controller_test server_controller_test.cpp
  LIBS qel::host_world qel::host_test_support qel::tablet_sim)
qel_add_test(server_streaming_test streaming_test.cpp
  LIBS qel::host_world qel::host_test_support qel::tablet_sim)
qel_add_test(server_video_output_test video_output_test.cpp
  LIBS qel::host_world qel::host_platform_linux qel::host_test_support
  qel::tablet_sim)
qel_add_test(server_dispatch_test server_dispatch_test.cpp
  LIBS qel::host_world qel::host_test_support qel::tablet_sim)
qel_add_test(server_headless_display_test headless_display_test.cpp
  LIBS qel::host_world qel::host_test_support qel::tablet_sim)
qel_add_test(server_settings_test server_settings_test.cpp
  LIBS qel::host_world qel::host_test_support)
