#pragma once
// File commands of the page: the open and save dialogs, reading a file, the HTML export,
// revealing a file, opening a URL and the start-up file queue.
//
// Every command answers Result<std::string, std::string>: on success the JSON text of its
// answer ("null", a JSON string, an array), on failure the command error string the page
// is rejected with ("Failed to read file: No such file or directory (os error 2)").
// The bodies block: run them on a task-pool worker, never on the main thread (the dialogs
// are shown by the main thread while the worker waits). get_pending_files is the exception:
// it only drains a queue and runs on the calling thread.
#include <string>

#include "result.h"
#include "shell/app_handle.h"
#include "state.h"

namespace vorn_lib::commands::file {

using Answer = vorn_lib::Result<std::string, std::string>;

// Open dialog with the one filter "Markdown" (md, markdown, mdx). Answers the chosen path
// as a JSON string, or null when cancelled. Never fails.
Answer open_file(const shell::AppHandle& app);

// The whole file as a JSON string. Fails with "Failed to read file: {}".
Answer read_file_content(const std::string& path);

// Shows the file selected in the file manager. Answers null; fails with
// "Failed to reveal file: {}" carrying the opener's text.
Answer reveal_file(const shell::AppHandle& app, const std::string& path);

// Opens an http, https, mailto or tel url with the desktop's default handler. Answers null;
// fails with "Failed to open URL: {}" carrying the opener's text, or saying which schemes may be
// opened (nothing is launched then).
Answer open_url(const shell::AppHandle& app, const std::string& url);

// Save dialog with the one filter "HTML" (html), pre-filled with default_name; writes content
// to the chosen path. Answers the path as a JSON string, or null when cancelled (nothing is
// written). Fails with "Failed to write file: {}". The write replaces the target atomically:
// a failed write leaves the old file, or no file, never a partial one.
Answer export_html(const shell::AppHandle& app, const std::string& content,
                   const std::string& default_name);

// Moves every queued start-up path, in order, into the answer (a JSON array of strings,
// "[]" when nothing waits), and marks the queue as taken. Never fails.
std::string get_pending_files(state::PendingFiles& pending);

// ---- Building blocks, shared with the parse commands and the tests ----

// Reads the whole file as UTF-8 text (open, read to the end, close). Only regular files of at
// most MAX_ANSWER_BYTES are read; opening never waits (named pipes). The error is the text after
// the command prefix: "{system message} (os error {n})", "stream did not contain valid UTF-8",
// "not a regular file" or "file is larger than 1 GiB, ...".
vorn_lib::Result<std::string, std::string> read_text(const std::string& path);

// Writes bytes to path through a temporary file in the same folder that is flushed to disk
// and then renamed over path. The error is "{system message} (os error {n})".
vorn_lib::Result<shell::Unit, std::string> write_file_atomically(const std::string& path,
                                                                 const std::string& bytes);

}  // namespace vorn_lib::commands::file
