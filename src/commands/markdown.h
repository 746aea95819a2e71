#pragma once
// Parse commands of the page: Markdown (from a file or from text) to the document's JSON form.
//
// Both answer Result<std::string, std::string>: on success the document's exact JSON bytes
// (keys "frontmatter", "content", "toc", "stats"), on failure the command error string.
// They block while reading and parsing: run them on a task-pool worker.
#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "result.h"

namespace vorn_lib::commands::markdown {

using Answer = vorn_lib::Result<std::string, std::string>;

// Reads path as UTF-8 text, then parses it. Fails with "Failed to read file: {}" (the file is
// never parsed then) or "Failed to parse markdown: {}".
Answer parse_markdown(const std::string& path);

// Parses the text. Fails with "Failed to parse markdown: {}".
Answer parse_markdown_content(const std::string& content);

// Parses begun before the page asks: the files handed over at start are read and parsed while
// the web view starts, and the page's first parse of such a file takes the answer, but only if
// the file still holds the text that was parsed (else it is parsed again as usual).
class Prefetched {
 public:
  using Spawn = std::function<void(std::function<void()>)>;

  // Queues the read and parse of `path` with `spawn` (the task pool).
  void start(const std::string& path, const Spawn& spawn);

  // The answer parsed ahead for `path`, once, waiting while that parse runs; nothing if none was
  // started, it was taken already, it had not begun yet (it is called off then: waiting for a
  // task still queued could wait for ever on a busy pool), or the file reads otherwise now.
  std::optional<Answer> take(const std::string& path);

  // Drops what no page asked for (the document's text and answer).
  void clear();

 private:
  struct Parsed {
    Answer text;    // the file's text, or the read error
    Answer answer;  // the parse of that text
  };
  enum Stage : int { Queued, Running, CalledOff };
  struct Entry {
    std::future<Parsed> future;
    std::shared_ptr<std::atomic<int>> stage;
  };
  std::mutex lock_;
  std::map<std::string, Entry> by_path_;
};

// parse_markdown, taking an answer parsed ahead when there is one.
Answer parse_markdown(const std::string& path, Prefetched& prefetched);

}  // namespace vorn_lib::commands::markdown
