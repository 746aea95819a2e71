#pragma once
// Everything fixed at build time about the application, built once at start-up and then
// handed to the shell whole.
#include <cstdint>
#include <span>
#include <string>

#include "shell/file_table.h"
#include "shell/grants.h"
#include "shell/services/updater/updater.h"

namespace vorn_lib::shell {

struct WindowIcon {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> rgba;  // rows from the top, 8 bits per channel
};

struct Context {
  std::string product_name;
  std::string version;  // semantic version text, "1.0.5"
  std::string identifier;
  std::string description;
  Grants grants;
  updater::UpdaterSettings updater;  // the `updater` service settings
  FileTable files;
  WindowIcon default_window_icon;
};

// Builds the context from the compiled-in configuration. Throws std::runtime_error when the
// configuration is unusable (it cannot be on a sound build).
Context generate_context();

// True for "MAJOR.MINOR.PATCH" with optional "-pre" / "+build" parts.
bool is_semantic_version(std::string_view text);

}  // namespace vorn_lib::shell
