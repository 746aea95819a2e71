# File and document commands, and the file watcher behind live reload.
find_package(nlohmann_json 3 REQUIRED)

target_sources(vorn_lib PRIVATE
  src/commands/os_error.cpp
  src/commands/file.cpp
  src/commands/markdown.cpp
  src/watcher/debouncer.cpp
  src/watcher/file_watcher.cpp)
target_link_libraries(vorn_lib PUBLIC nlohmann_json::nlohmann_json)

vorn_add_test(file_commands_test tests/commands/file_commands_test.cpp)
vorn_add_test(markdown_commands_test tests/commands/markdown_commands_test.cpp)
vorn_add_test(watcher_test tests/watcher/watcher_test.cpp)
