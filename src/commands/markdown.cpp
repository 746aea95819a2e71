#include "commands/markdown.h"

#include <memory>
#include <string>
#include <utility>

#include "answer_limit.h"
#include "commands/file.h"
#include "markdown/ast.h"
#include "markdown/guards.h"
#include "markdown/parser.h"

namespace vorn_lib::commands::markdown {

namespace parser = vorn_lib::markdown::parser;
namespace ast = vorn_lib::markdown::ast;
using vorn_lib::Err;

Answer parse_markdown_content(const std::string& content) {
  // Refused before the parse: the answer would be more than the page can be handed, and a tab
  // restored with this document must show this error, not bring the app down again.
  if (vorn_lib::markdown::guards::estimate_answer_bytes(content) > MAX_ANSWER_BYTES)
    return Err("Failed to parse markdown: the document's data would be " + over_answer_limit_text());
  auto document = parser::parse(content);
  if (!document) return Err("Failed to parse markdown: " + parser::to_string(document.error()));
  return ast::document_response_body(std::move(document).value());
}

Answer parse_markdown(const std::string& path) {
  // Read first: an unreadable file never reaches the parser.
  auto text = file::read_text(path);
  if (!text) return Err("Failed to read file: " + text.error());
  return parse_markdown_content(text.value());
}

void Prefetched::start(const std::string& path, const Spawn& spawn) {
  auto promise = std::make_shared<std::promise<Parsed>>();
  auto stage = std::make_shared<std::atomic<int>>(Queued);
  {
    std::lock_guard hold(lock_);
    if (by_path_.count(path)) return;
    by_path_.emplace(path, Entry{promise->get_future(), stage});
  }
  spawn([path, promise, stage] {
    int queued = Queued;
    if (!stage->compare_exchange_strong(queued, Running)) return;  // called off: the page parses itself
    try {
      Parsed parsed{file::read_text(path), Err(std::string())};
      parsed.answer = parsed.text ? parse_markdown_content(parsed.text.value())
                                  : Answer(Err("Failed to read file: " + parsed.text.error()));
      promise->set_value(std::move(parsed));
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
}

std::optional<Answer> Prefetched::take(const std::string& path) {
  Entry entry;
  {
    std::lock_guard hold(lock_);
    auto it = by_path_.find(path);
    if (it == by_path_.end()) return std::nullopt;
    entry = std::move(it->second);
    by_path_.erase(it);
  }
  int queued = Queued;
  if (entry.stage->compare_exchange_strong(queued, CalledOff)) return std::nullopt;
  try {
    Parsed parsed = entry.future.get();
    if (!parsed.text) return std::nullopt;
    // What the reader sees must be the file as it is now: read again (cheap next to a parse).
    auto now = file::read_text(path);
    if (!now || now.value() != parsed.text.value()) return std::nullopt;
    return std::move(parsed.answer);
  } catch (...) {
    return std::nullopt;  // the parse ahead failed: parsed again as usual, which reports why
  }
}

void Prefetched::clear() {
  std::lock_guard hold(lock_);
  for (auto& [path, entry] : by_path_) {
    int queued = Queued;
    entry.stage->compare_exchange_strong(queued, CalledOff);
  }
  by_path_.clear();
}

Answer parse_markdown(const std::string& path, Prefetched& prefetched) {
  if (auto answer = prefetched.take(path)) return std::move(*answer);
  return parse_markdown(path);
}

}  // namespace vorn_lib::commands::markdown
