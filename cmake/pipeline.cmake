# Markdown document pipeline: Markdown text to the document model and its JSON form.
pkg_check_modules(CMARK_GFM REQUIRED IMPORTED_TARGET libcmark-gfm)
pkg_check_modules(YAML REQUIRED IMPORTED_TARGET yaml-0.1)
pkg_check_modules(ICU_UC REQUIRED IMPORTED_TARGET icu-uc)

target_sources(vorn_lib PRIVATE
  src/markdown/ast.cpp
  src/markdown/types.cpp
  src/markdown/frontmatter.cpp
  src/markdown/guards.cpp
  src/markdown/marks.cpp
  src/markdown/math.cpp
  src/markdown/parser.cpp
  src/markdown/stats.cpp
  src/markdown/superscript.cpp
  src/markdown/unicode.cpp)
target_link_libraries(vorn_lib PUBLIC PkgConfig::CMARK_GFM PkgConfig::YAML PkgConfig::ICU_UC)

# Developer and benchmark tool: file to document JSON. Not installed.
add_executable(vorn-parse tools/vorn-parse.cpp)
target_link_libraries(vorn-parse PRIVATE vorn_lib)
target_compile_options(vorn-parse PRIVATE -Wall -Wextra)

find_package(nlohmann_json 3 REQUIRED)
file(GLOB VORN_MARKDOWN_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/markdown/*_test.cpp)
if(VORN_MARKDOWN_TESTS)
  vorn_add_test(markdown_test ${VORN_MARKDOWN_TESTS})
  target_link_libraries(markdown_test PRIVATE nlohmann_json::nlohmann_json)
endif()

add_executable(vorn-bench-parse bench/parse/bench_parse.cpp)
target_link_libraries(vorn-bench-parse PRIVATE vorn_lib)
