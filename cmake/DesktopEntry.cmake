# Writes the desktop entry for the binary as installed under CMAKE_INSTALL_PREFIX. Runs at install
# time, since `cmake --install --prefix` may name another prefix than the one configured.
# Expects LUMARO_SOURCE_DIR, LUMARO_BINARY_DIR and LUMARO_BINDIR.

set(path "${CMAKE_INSTALL_PREFIX}/${LUMARO_BINDIR}/lumaro")
# Exec's rules: an argument with reserved characters is quoted, with the quote, backtick, dollar
# and backslash escaped inside; then the value's own escapes double every backslash, and a
# literal percent sign is written twice.
if(path MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" path "${path}")
  set(path "\"${path}\"")
endif()
string(REPLACE "\\" "\\\\" path "${path}")
string(REPLACE "%" "%%" path "${path}")
set(LUMARO_DESKTOP_EXEC "${path}")
configure_file("${LUMARO_SOURCE_DIR}/data/lumaro.desktop.in" "${LUMARO_BINARY_DIR}/lumaro.desktop"
               @ONLY)
