#include "shell/print.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace vorn_lib::shell {

namespace {

// The page's print stylesheet asks for US letter with these margins; the printing system takes
// the paper and its margins from the page setup, so the dialog starts from the same.
constexpr double kTopBottomMarginInches = 0.75;
constexpr double kSideMarginInches = 0.6;

GtkPageSetup* letter_page_setup() {
  GtkPageSetup* setup = gtk_page_setup_new();
  GtkPaperSize* letter = gtk_paper_size_new(GTK_PAPER_NAME_LETTER);
  gtk_page_setup_set_paper_size(setup, letter);
  gtk_paper_size_free(letter);
  gtk_page_setup_set_top_margin(setup, kTopBottomMarginInches, GTK_UNIT_INCH);
  gtk_page_setup_set_bottom_margin(setup, kTopBottomMarginInches, GTK_UNIT_INCH);
  gtk_page_setup_set_left_margin(setup, kSideMarginInches, GTK_UNIT_INCH);
  gtk_page_setup_set_right_margin(setup, kSideMarginInches, GTK_UNIT_INCH);
  return setup;
}

}  // namespace

std::optional<std::string> printout_name(std::string_view title) {
  std::string name;
  name.reserve(title.size());
  for (char c : title) {
    // A file name holds no folder separator, and no control characters that would garble it.
    if (c == '/') name += '_';
    else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) name += c;
  }
  auto first = name.find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  name = name.substr(first, name.find_last_not_of(' ') - first + 1);
  if (name == "." || name == "..") return std::nullopt;
  return name;
}

void print_page(WebKitWebView* view, GtkWindow* parent, std::string_view title,
                const std::optional<std::string>& pdf_path, std::function<void()> done) {
  g_autoptr(WebKitPrintOperation) operation = webkit_print_operation_new(view);
  g_autoptr(GtkPrintSettings) settings = gtk_print_settings_new();
  if (auto name = printout_name(title)) gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_BASENAME, name->c_str());
  g_autoptr(GtkPageSetup) setup = letter_page_setup();
  webkit_print_operation_set_page_setup(operation, setup);

  if (pdf_path) {
    g_autofree gchar* uri = g_filename_to_uri(pdf_path->c_str(), nullptr, nullptr);
    if (!uri) {  // no such file can be written: print nothing
      done();
      return;
    }
    gtk_print_settings_set_printer(settings, "Print to File");
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  }
  webkit_print_operation_set_print_settings(operation, settings);
  // The pages are drawn and sent after the dialog has closed; the operation (and `done`) live
  // until it has finished, which it reports also after a failure.
  auto* finish = new std::function<void()>(std::move(done));
  g_signal_connect_data(g_object_ref(operation), "finished", G_CALLBACK(+[](WebKitPrintOperation* op, gpointer data) {
                          (*static_cast<std::function<void()>*>(data))();
                          g_object_unref(op);
                        }),
                        finish, [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
                        GConnectFlags(0));
  if (pdf_path) {
    webkit_print_operation_print(operation);
  } else if (webkit_print_operation_run_dialog(operation, parent) == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL) {
    (*finish)();  // cancelled: nothing will finish
    g_object_unref(operation);
  }
}

}  // namespace vorn_lib::shell
