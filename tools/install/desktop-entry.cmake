# Install-time step: writes the desktop entry with the executable's installed path, so that it
# names the prefix given to `cmake --install --prefix`, not the one of the configure run.
# Expects VORN_DESKTOP_IN, VORN_DESKTOP_OUT, VORN_BINDIR, VORN_PRODUCT_NAME and VORN_IDENTIFIER.
if(IS_ABSOLUTE "${VORN_BINDIR}")
  set(exec "${VORN_BINDIR}/vorn")
else()
  set(exec "${CMAKE_INSTALL_PREFIX}/${VORN_BINDIR}/vorn")
endif()
# The Exec key splits at blanks and gives some characters a meaning: such a path is quoted,
# with the characters that stay special inside quotes escaped (and every backslash doubled
# once more for the desktop file's own string escaping).
if(exec MATCHES "[] \t\n\"'\\\\><~|&;$*?#()`[]")
  string(REPLACE "\\" "\\\\" quoted "${exec}")
  string(REPLACE "\"" "\\\"" quoted "${quoted}")
  string(REPLACE "`" "\\`" quoted "${quoted}")
  string(REPLACE "$" "\\$" quoted "${quoted}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  set(VORN_EXEC "\"${quoted}\"")
else()
  set(VORN_EXEC "${exec}")
endif()
string(REPLACE "%" "%%" VORN_EXEC "${VORN_EXEC}")  # "%" starts a field code
configure_file("${VORN_DESKTOP_IN}" "${VORN_DESKTOP_OUT}" @ONLY)
