#pragma once
// Parse commands of the page: Markdown (from a file or from text) to the document's JSON form.
//
// Both answer Result<std::string, std::string>: on success the document's exact JSON bytes
// (keys "frontmatter", "content", "toc", "stats"), on failure the command error string.
// They block while reading and parsing: run them on a task-pool worker.
#include <string>

#include "result.h"

namespace vorn_lib::commands::markdown {

using Answer = vorn_lib::Result<std::string, std::string>;

// Reads path as UTF-8 text, then parses it. Fails with "Failed to read file: {}" (the file is
// never parsed then) or "Failed to parse markdown: {}".
Answer parse_markdown(const std::string& path);

// Parses the text. Fails with "Failed to parse markdown: {}".
Answer parse_markdown_content(const std::string& content);

}  // namespace vorn_lib::commands::markdown
