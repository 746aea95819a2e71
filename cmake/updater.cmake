# The updater service: release descriptions, semantic versions, minisign signatures (libsodium),
# HTTPS downloads (libsoup 3) and the atomic install. Its settings come from config/updater.json.
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)

file(READ ${CMAKE_SOURCE_DIR}/config/updater.json VORN_UPDATER_JSON)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/config/updater.json)
file(WRITE ${CMAKE_BINARY_DIR}/generated/updater_json.h.tmp
  "#pragma once\n// Generated from config/updater.json at configure time.\ninline constexpr const char* UPDATER_JSON = R\"UPDATER(${VORN_UPDATER_JSON})UPDATER\";\n")
configure_file(${CMAKE_BINARY_DIR}/generated/updater_json.h.tmp ${CMAKE_BINARY_DIR}/generated/updater_json.h COPYONLY)

target_sources(vorn_lib PRIVATE
  src/shell/services/updater/https.cpp
  src/shell/services/updater/install.cpp
  src/shell/services/updater/minisign.cpp
  src/shell/services/updater/release.cpp
  src/shell/services/updater/semver.cpp
  src/shell/services/updater/updater.cpp)
target_link_libraries(vorn_lib PUBLIC PkgConfig::SODIUM)

file(GLOB VORN_UPDATER_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/updater/*_test.cpp)
if(VORN_UPDATER_TESTS)
  vorn_add_test(updater_test ${VORN_UPDATER_TESTS})
endif()
