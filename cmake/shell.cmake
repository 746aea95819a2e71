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
    ${CMAKE_SOURCE_DIR}/ui/package-lock.json ${CMAKE_SOURCE_DIR}/config/updater.json)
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
  src/shell/envelope.cpp
  src/shell/file_table.cpp
  src/shell/grants.cpp
  src/shell/image_route.cpp
  src/shell/main_thread.cpp
  src/shell/menu_model.cpp
  src/shell/navigation.cpp
  src/shell/print.cpp
  src/shell/scheme.cpp
  src/shell/task_pool.cpp
  src/shell/services/dialog.cpp
  src/shell/services/opener.cpp
  src/shell/single_instance.cpp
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

# ---- Icons and installation ----------------------------------------------------------------
# The desktop's icon theme sizes, rendered from the artwork; 128x128@2 is the doubled 128 for
# screens scaled by two. The bundle icons (32x32.png, 128x128.png, 128x128@2x.png) are the same
# renderings under their packaging names in build/icons/.
set(VORN_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(VORN_ICONS_DIR ${CMAKE_BINARY_DIR}/icons)
set(VORN_ICON_FILES)
foreach(size IN LISTS VORN_ICON_SIZES)
  set(png ${VORN_ICONS_DIR}/hicolor/${size}x${size}/apps/${VORN_IDENTIFIER}.png)
  list(APPEND VORN_ICON_RENDERINGS "${size}|${png}|${size}x${size}")
endforeach()
list(APPEND VORN_ICON_RENDERINGS "256|${VORN_ICONS_DIR}/hicolor/128x128@2/apps/${VORN_IDENTIFIER}.png|128x128@2")
foreach(rendering IN LISTS VORN_ICON_RENDERINGS)
  string(REPLACE "|" ";" parts "${rendering}")
  list(GET parts 0 size)
  list(GET parts 1 png)
  get_filename_component(png_dir ${png} DIRECTORY)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${png_dir}
    COMMAND vorn-icon --png ${size} ${CMAKE_SOURCE_DIR}/icons/vorn-icon.svg ${png}
    DEPENDS vorn-icon ${CMAKE_SOURCE_DIR}/icons/vorn-icon.svg
    COMMENT "Rendering the ${size}x${size} icon"
    VERBATIM)
  list(APPEND VORN_ICON_FILES ${png})
endforeach()
foreach(bundle "32x32.png|hicolor/32x32" "128x128.png|hicolor/128x128" "128x128@2x.png|hicolor/128x128@2")
  string(REPLACE "|" ";" parts "${bundle}")
  list(GET parts 0 name)
  list(GET parts 1 from)
  add_custom_command(
    OUTPUT ${VORN_ICONS_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${VORN_ICONS_DIR}/${from}/apps/${VORN_IDENTIFIER}.png ${VORN_ICONS_DIR}/${name}
    DEPENDS ${VORN_ICONS_DIR}/${from}/apps/${VORN_IDENTIFIER}.png
    VERBATIM)
  list(APPEND VORN_ICON_FILES ${VORN_ICONS_DIR}/${name})
endforeach()
add_custom_target(vorn-icons ALL DEPENDS ${VORN_ICON_FILES})

# `cmake --install build [--prefix DIR]`: the executable, the desktop entry (so file managers
# offer Vorn for Markdown files) and the icons, where freedesktop desktops look for them.
include(GNUInstallDirs)
install(TARGETS vorn RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(CODE "
  set(VORN_DESKTOP_IN \"${CMAKE_SOURCE_DIR}/config/${VORN_IDENTIFIER}.desktop.in\")
  set(VORN_DESKTOP_OUT \"${CMAKE_BINARY_DIR}/install/${VORN_IDENTIFIER}.desktop\")
  set(VORN_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(VORN_PRODUCT_NAME \"${VORN_PRODUCT_NAME}\")
  set(VORN_IDENTIFIER \"${VORN_IDENTIFIER}\")
")
install(SCRIPT ${CMAKE_SOURCE_DIR}/tools/install/desktop-entry.cmake)
install(FILES ${CMAKE_BINARY_DIR}/install/${VORN_IDENTIFIER}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${VORN_ICONS_DIR}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${CMAKE_SOURCE_DIR}/icons/vorn-icon.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${VORN_IDENTIFIER}.svg)
# Desktops read the icon theme and the MIME associations through caches: a cache that already
# exists in the target is refreshed, or it would hide the new icons and the new entry. Staged
# installs (DESTDIR, packaging) leave that to the package's own triggers.
install(CODE "
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
    set(icons \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/icons/hicolor\")
    find_program(VORN_ICON_CACHE gtk-update-icon-cache)
    if(VORN_ICON_CACHE AND EXISTS \"\${icons}/icon-theme.cache\")
      execute_process(COMMAND \"\${VORN_ICON_CACHE}\" -q -t -f \"\${icons}\")
    endif()
    set(apps \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
    find_program(VORN_DESKTOP_DB update-desktop-database)
    if(VORN_DESKTOP_DB AND EXISTS \"\${apps}/mimeinfo.cache\")
      execute_process(COMMAND \"\${VORN_DESKTOP_DB}\" -q \"\${apps}\")
    endif()
  endif()
")

# ---- Tests ---------------------------------------------------------------------------------
file(GLOB VORN_SHELL_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/shell/*_test.cpp)
if(VORN_SHELL_TESTS)
  vorn_add_test(shell_test ${VORN_SHELL_TESTS})
  target_link_libraries(shell_test PRIVATE PkgConfig::BROTLI_ENC)
endif()

# ---- Benchmarks ------------------------------------------------------------------------------
add_executable(vorn-bare-window bench/startup/bare_window.cpp)
target_link_libraries(vorn-bare-window PRIVATE PkgConfig::WEBKIT PkgConfig::GTK3 PkgConfig::CMARK_GFM)
