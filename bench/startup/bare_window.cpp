// The floor for the benchmarks: a bare WebKitGTK window (no shell, no menu, no bridge).
//
//   vorn-bare-window PAGE_DIR
//       shows the page from its build folder through a plain custom scheme (start-up benchmark).
//       Environment: BARE_HW_POLICY=never|always|on-demand (default: WebKit's own default),
//       BARE_CACHE_MODEL=viewer (document viewer cache model).
//   vorn-bare-window --markdown FILE
//       shows cmark-gfm's own HTML of FILE (same extensions, no script, no stylesheet) with the
//       web-view settings Vorn picks, so that a comparison measures the page, not the settings.
// Environment for both: VORN_AUTOMATION=1 (WebDriver).
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string page_dir;
// In --markdown mode: the whole page, served as index.html.
std::string markdown_page;
bool markdown_mode = false;
WebKitWebView* view = nullptr;

// cmark-gfm's HTML of the file, with the extensions and options Vorn's parser uses.
std::string render_markdown(const char* file) {
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  cmark_gfm_core_extensions_ensure_registered();
  int options = CMARK_OPT_FOOTNOTES | CMARK_OPT_SMART;
  cmark_parser* parser = cmark_parser_new(options);
  for (const char* name : {"table", "strikethrough", "autolink", "tasklist"})
    if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name)) cmark_parser_attach_syntax_extension(parser, ext);
  cmark_parser_feed(parser, text.data(), text.size());
  cmark_node* doc = cmark_parser_finish(parser);
  char* html = cmark_render_html(doc, options | CMARK_OPT_UNSAFE, cmark_parser_get_syntax_extensions(parser));
  std::string page = "<!doctype html><html><head><meta charset=\"utf-8\"><title>Bare</title></head><body>";
  page += html;
  page += "</body></html>";
  free(html);
  cmark_node_free(doc);
  cmark_parser_free(parser);
  return page;
}

// Vorn's choice (src/shell/app.cpp): no accelerated compositing on a machine without a GPU.
bool has_gpu_render_node() {
  GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
  if (!dir) return false;
  bool found = false;
  while (const char* name = g_dir_read_name(dir)) found = found || g_str_has_prefix(name, "renderD");
  g_dir_close(dir);
  return found;
}

const char* type_of(const std::string& path) {
  auto ends = [&](const char* s) {
    std::size_t n = std::strlen(s);
    return path.size() >= n && path.compare(path.size() - n, n, s) == 0;
  };
  if (ends(".js") || ends(".mjs")) return "text/javascript";
  if (ends(".css")) return "text/css";
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".woff2")) return "font/woff2";
  if (ends(".woff")) return "font/woff";
  if (ends(".ttf")) return "font/ttf";
  if (ends(".json")) return "application/json";
  if (ends(".wasm")) return "application/wasm";
  return "text/html";
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  if (markdown_mode) {
    GInputStream* stream = g_memory_input_stream_new_from_data(markdown_page.data(),
                                                               static_cast<gssize>(markdown_page.size()), nullptr);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(markdown_page.size()), "text/html");
    g_object_unref(stream);
    return;
  }
  std::ifstream in(page_dir + path, std::ios::binary);
  if (!in) {
    path = "/index.html";
    in.open(page_dir + path, std::ios::binary);
  }
  std::string* bytes = new std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  GInputStream* stream = g_memory_input_stream_new_from_data(
      bytes->data(), static_cast<gssize>(bytes->size()), nullptr);
  g_object_set_data_full(G_OBJECT(stream), "bytes", bytes, [](gpointer p) { delete static_cast<std::string*>(p); });
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(bytes->size()), type_of(path));
  g_object_unref(stream);
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer) { return view; }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || (std::strcmp(argv[1], "--markdown") == 0 && argc < 3)) {
    g_printerr("usage: vorn-bare-window PAGE_DIR | --markdown FILE\n");
    return 2;
  }
  markdown_mode = std::strcmp(argv[1], "--markdown") == 0;
  if (markdown_mode)
    markdown_page = render_markdown(argv[2]);
  else
    page_dir = argv[1];
  gtk_init(&argc, &argv);
  bool automation = g_strcmp0(g_getenv("VORN_AUTOMATION"), "1") == 0;
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "vorn", serve, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "vorn");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(webkit_web_context_get_security_manager(context), "vorn");
  if (markdown_mode || g_strcmp0(g_getenv("BARE_CACHE_MODEL"), "viewer") == 0)
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "is-controlled-by-automation",
                                      automation, nullptr));
  if (markdown_mode) {
    if (!has_gpu_render_node())
      webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                       WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  } else if (const char* policy = g_getenv("BARE_HW_POLICY")) {
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    if (g_strcmp0(policy, "never") == 0)
      webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    else if (g_strcmp0(policy, "always") == 0)
      webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer w) { gtk_widget_destroy(GTK_WIDGET(w)); }),
                   window);
  webkit_web_view_load_uri(view, "vorn://app/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
