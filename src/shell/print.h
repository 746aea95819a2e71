#pragma once
// Printing the page: the print job and the suggested PDF file are named after the document.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace vorn_lib::shell {

// The name of a printout called `title` (job name and PDF file name without its extension),
// or nothing when the title gives none.
std::optional<std::string> printout_name(std::string_view title);

// Prints the view's page through the system print dialog over `parent`, which starts with US
// letter and `title` as the file name. With `pdf_path` (end-to-end tests only, under
// automation) the page goes straight to that PDF file instead, without a dialog. `done` runs
// once on the main thread when the printout is finished, failed or cancelled.
void print_page(WebKitWebView* view, GtkWindow* parent, std::string_view title,
                const std::optional<std::string>& pdf_path, std::function<void()> done);

}  // namespace vorn_lib::shell
