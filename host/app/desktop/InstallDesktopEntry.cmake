# Run by `cmake --install` (see host/app/CMakeLists.txt): writes the desktop entry with the
# installed program in Exec, then installs it. The caller sets qelhost_entry_template,
# qelhost_entry_written, qelhost_bindir and qelhost_datadir.
if(IS_ABSOLUTE "${qelhost_bindir}")
  set(program "${qelhost_bindir}/qelhost")
else()
  set(program "${CMAKE_INSTALL_PREFIX}/${qelhost_bindir}/qelhost")
endif()
# Exec takes the path in double quotes, which keep blanks; the few characters that would need
# escapes there and in the file format are refused rather than written wrong.
if(program MATCHES "[\"`$\\\\%\n]")
  message(FATAL_ERROR "The desktop entry cannot name ${program}: choose a prefix without \", `, $, \\ or %.")
endif()
file(READ "${qelhost_entry_template}" entry)
string(REPLACE "@QELHOST_EXEC@" "\"${program}\"" entry "${entry}")
file(WRITE "${qelhost_entry_written}" "${entry}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${qelhost_datadir}/applications" TYPE FILE
  FILES "${qelhost_entry_written}")
