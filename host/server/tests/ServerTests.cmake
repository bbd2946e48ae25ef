qel_add_test(server_controller_test server_controller_test.cpp
  LIBS qel::host_context qel::host_platform_sim qel::host_test_support qel::tablet_sim)
qel_add_test(server_delegate_test delegate_test.cpp
  LIBS qel::host_context qel::host_platform_sim qel::host_test_support)
qel_add_test(server_self_test_test self_test_test.cpp
  LIBS qel::host_context qel::host_platform_sim qel::host_test_support)
qel_add_test(server_program_test program_test.cpp
  LIBS qel::host_test_support LABELS x11 threads)
add_dependencies(server_program_test qelhost)
target_compile_definitions(server_program_test PRIVATE
  QELHOST_BINARY="$<TARGET_FILE:qelhost>" QEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  QEL_BINARY_DIR="${PROJECT_BINARY_DIR}")
qel_add_test(server_permission_probe_test permission_probe_test.cpp
  LIBS qel::host_context qel::host_platform_sim qel::host_test_support)
qel_add_test(server_streaming_test streaming_test.cpp
  LIBS qel::host_context qel::host_platform_sim qel::host_test_support qel::tablet_sim)
qel_add_test(server_video_output_test video_output_test.cpp
  LIBS qel::host_context qel::host_platform_sim qel::host_platform_linux qel::host_test_support
  qel::tablet_sim)
qel_add_test(server_dispatch_test server_dispatch_test.cpp
  LIBS qel::host_context qel::host_platform_sim qel::host_test_support qel::tablet_sim)
