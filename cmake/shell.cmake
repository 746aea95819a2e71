# The application shell (GTK 3 + WebKitGTK 4.1), the application's spine and menu, the embedded
# page and the executable.
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(SOUP REQUIRED IMPORTED_TARGET libsoup-3.0)
pkg_check_modules(GIO_UNIX REQUIRED IMPORTED_TARGET gio-unix-2.0)
pkg_check_modules(BROTLI_DEC REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(BROTLI_ENC REQUIRED IMPORTED_TARGET libbrotlienc)
pkg_check_modules(GDK_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
find_package(nlohmann_json 3 REQUIRED)

set(VORN_GENERATED ${CMAKE_BINARY_DIR}/generated)

# ---- Build-time generators ---------------------------------------------------------------
add_executable(vorn-embed tools/embed/embed_files.cpp)
target_link_libraries(vorn-embed PRIVATE PkgConfig::BROTLI_ENC)
add_executable(vorn-icon tools/icon/make_icon.cpp)
target_link_libraries(vorn-icon PRIVATE PkgConfig::GDK_PIXBUF)

# ---- The page ------------------------------------------------------------------------------
# The real page is built from ui/ with npm; until it exists a minimal stand-in page is embedded.
if(EXISTS ${CMAKE_SOURCE_DIR}/ui/package.json)
  file(GLOB_RECURSE VORN_PAGE_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/ui/src/*  ${CMAKE_SOURCE_DIR}/ui/public/*)
  list(APPEND VORN_PAGE_SOURCES ${CMAKE_SOURCE_DIR}/ui/index.html ${CMAKE_SOURCE_DIR}/ui/package.json
    ${CMAKE_SOURCE_DIR}/ui/package-lock.json)
  file(GLOB VORN_PAGE_CONFIGS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ui/*.config.* ${CMAKE_SOURCE_DIR}/ui/tsconfig*.json)
  list(APPEND VORN_PAGE_SOURCES ${VORN_PAGE_CONFIGS})
  set(VORN_PAGE_DIR ${CMAKE_SOURCE_DIR}/ui/dist)
  set(VORN_PAGE_STAMP ${CMAKE_BINARY_DIR}/page-build.stamp)
  add_custom_command(
    OUTPUT ${VORN_PAGE_STAMP}
    COMMAND bash ${CMAKE_SOURCE_DIR}/tools/embed/build-page.sh ${CMAKE_SOURCE_DIR}/ui ${VORN_PAGE_STAMP}
    DEPENDS ${VORN_PAGE_SOURCES} ${CMAKE_SOURCE_DIR}/tools/embed/build-page.sh
    COMMENT "Building the page (npm)"
    VERBATIM)
  set(VORN_PAGE_DEPENDS ${VORN_PAGE_STAMP})
else()
  set(VORN_PAGE_DIR ${CMAKE_SOURCE_DIR}/tests/fixtures/minimal-page)
  file(GLOB_RECURSE VORN_PAGE_DEPENDS CONFIGURE_DEPENDS ${VORN_PAGE_DIR}/*)
endif()

add_custom_command(
  OUTPUT ${VORN_GENERATED}/embedded_files.cpp ${VORN_GENERATED}/embedded_files.bin
  COMMAND vorn-embed ${VORN_PAGE_DIR} ${VORN_GENERATED}/embedded_files.cpp ${VORN_GENERATED}/embedded_files.bin
  DEPENDS vorn-embed ${VORN_PAGE_DEPENDS}
  COMMENT "Embedding the page's files"
  VERBATIM)

add_custom_command(
  OUTPUT ${VORN_GENERATED}/window_icon.h
  COMMAND vorn-icon ${CMAKE_SOURCE_DIR}/icons/vorn-icon.svg ${VORN_GENERATED}/window_icon.h
  DEPENDS vorn-icon ${CMAKE_SOURCE_DIR}/icons/vorn-icon.svg
  COMMENT "Rendering the window icon"
  VERBATIM)

# Page grants and the package description, compiled in.
file(READ ${CMAKE_SOURCE_DIR}/config/grants.json VORN_GRANTS_JSON)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/config/grants.json)
file(WRITE ${VORN_GENERATED}/grants_json.h.tmp
  "#pragma once\n// Generated from config/grants.json at configure time.\ninline constexpr const char* GRANTS_JSON = R\"GRANTS(${VORN_GRANTS_JSON})GRANTS\";\n")
configure_file(${VORN_GENERATED}/grants_json.h.tmp ${VORN_GENERATED}/grants_json.h COPYONLY)
string(JSON VORN_DESCRIPTION GET "${VORN_APP_JSON}" description)
file(WRITE ${VORN_GENERATED}/shell_config.h.tmp
  "#pragma once\n// Generated from config/app.json at configure time.\n#define VORN_DESCRIPTION \"${VORN_DESCRIPTION}\"\n")
configure_file(${VORN_GENERATED}/shell_config.h.tmp ${VORN_GENERATED}/shell_config.h COPYONLY)

# ---- The shell inside vorn_lib -------------------------------------------------------------
target_sources(vorn_lib PRIVATE
  src/shell/app.cpp
  src/shell/bridge_script.cpp
  src/shell/context.cpp
  src/shell/file_table.cpp
  src/shell/grants.cpp
  src/shell/main_thread.cpp
  src/shell/menu_model.cpp
  src/shell/scheme.cpp
  src/shell/task_pool.cpp
  src/shell/services/dialog.cpp
  src/shell/services/opener.cpp
  src/lib.cpp
  src/menu.cpp
  ${VORN_GENERATED}/embedded_files.cpp
  ${VORN_GENERATED}/window_icon.h)
target_link_libraries(vorn_lib PUBLIC
  PkgConfig::WEBKIT PkgConfig::GTK3 PkgConfig::SOUP PkgConfig::GIO_UNIX PkgConfig::BROTLI_DEC
  nlohmann_json::nlohmann_json)

add_executable(vorn src/main.cpp)
target_link_libraries(vorn PRIVATE vorn_lib)
target_compile_options(vorn PRIVATE -Wall -Wextra -Wpedantic)

# ---- Tests ---------------------------------------------------------------------------------
file(GLOB VORN_SHELL_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/shell/*_test.cpp)
if(VORN_SHELL_TESTS)
  vorn_add_test(shell_test ${VORN_SHELL_TESTS})
  target_link_libraries(shell_test PRIVATE PkgConfig::BROTLI_ENC)
endif()

# ---- Benchmarks ------------------------------------------------------------------------------
add_executable(vorn-bare-window bench/startup/bare_window.cpp)
target_link_libraries(vorn-bare-window PRIVATE PkgConfig::WEBKIT PkgConfig::GTK3 PkgConfig::CMARK_GFM)
