#pragma once
// The application's spine: run, the command list and its dispatcher, the setup step and the
// run-event handler.
#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"
#include "shell/app.h"
#include "shell/app_handle.h"
#include "shell/invoke.h"
#include "markdown/types.h"

namespace vorn_lib {

// Swapped once by the first ready event: the command-line files are handed over once.
extern std::atomic<bool> INITIAL_FILES_SENT;

// Wires the shell together and runs its event loop; ends the process.
[[noreturn]] void run();

// The command handler: the ten commands by name. Answers false for an unknown name (the shell
// then rejects the call with "Command {} not found"). Asynchronous commands are started on the
// task pool and answered from there; get_pending_files is answered before this returns.
bool dispatch_command(shell::Invoke& invoke);

// The names of the commands, in the order of the command list.
const std::vector<std::string_view>& command_names();

// ---- The typed command registry: what each command takes and answers ----

struct CommandType {
  enum class Kind { String, NullableString, StringList, Unit, Reference };
  Kind kind = Kind::Unit;
  std::string reference;  // Reference: the record's name in the registry's type collection
};

struct CommandArgument {
  std::string name;  // as in the signature (snake case); the page's key is its camelCase form
  CommandType type;
};

struct CommandDescription {
  std::string name;
  bool asynchronous = true;
  std::vector<CommandArgument> arguments;  // the application handle is left out
  CommandType result;
  std::optional<CommandType> error;  // set for commands that can fail: the error string
  std::string doc;
  std::optional<std::string> deprecation;
};

struct CommandRegistry {
  markdown::ast::TypeCollection types;
  std::vector<CommandDescription> commands;
};

// Registers the ten commands; describing them registers the records they answer.
CommandRegistry collect_commands();

// The page's key of an argument: snake_case to camelCase ("default_name" -> "defaultName").
std::string camel_case(std::string_view snake);

// Menu, then the main window.
Result<shell::Unit, std::string> setup_app(shell::App& app);

// At the first ready event, queues and announces the Markdown files named on the command line.
void handle_run_event(const shell::AppHandle& app, shell::RunEvent event);

// The hand-over itself, for the given arguments (program name first) of a start in
// working_dir: every later argument ending in ".md" or ".markdown" (case-sensitive) is made
// absolute against working_dir and, when its metadata can be read, appended to the pending
// files (unless the page has taken them already), parsed ahead on the task pool for the page's
// first parse_markdown of it, and emitted as "open-file". Also used for the files that a later
// start hands to the running instance.
void hand_over_initial_files(const shell::AppHandle& app, const std::vector<std::string>& args,
                             const std::string& working_dir);

// A path made absolute against base (an absolute folder) without resolving symbolic links:
// an absolute path is kept as typed; a relative one is appended to base, dropping "." and
// empty segments but keeping "..". When base is not absolute the path is kept as typed.
std::string absolute_path(std::string_view path, std::string_view base);

// What this start hands to an instance that is already running (and what a restart passes
// on): the program name, then each argument that names a Markdown file, made absolute against
// working_dir, in order. The running instance resolves the rest (existence) itself.
std::vector<std::string> hand_over_arguments(const std::vector<std::string>& args, const std::string& working_dir);

// The working folder at launch as the user named it: $PWD when it names the current folder,
// else the current folder with its links resolved; "" when neither is known as UTF-8 text.
std::string launch_directory();

// The process's arguments as UTF-8 strings, program name first; arguments that are not valid
// UTF-8 cannot be carried as path strings and are left out.
std::vector<std::string> process_args();

}  // namespace vorn_lib
