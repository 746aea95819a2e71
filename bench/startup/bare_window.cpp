// The floor for the start-up benchmark: a bare WebKitGTK window (no shell, no menu, no bridge)
// showing the same page, read from the page's build folder through a plain custom scheme.
//
//   vorn-bare-window PAGE_DIR
// Environment: BARE_HW_POLICY=never|always|on-demand (default: WebKit's own default),
// BARE_CACHE_MODEL=viewer (document viewer cache model), VORN_AUTOMATION=1 (WebDriver).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string page_dir;
WebKitWebView* view = nullptr;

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
  if (argc < 2) {
    g_printerr("usage: vorn-bare-window PAGE_DIR\n");
    return 2;
  }
  page_dir = argv[1];
  gtk_init(&argc, &argv);
  bool automation = g_strcmp0(g_getenv("VORN_AUTOMATION"), "1") == 0;
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "vorn", serve, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "vorn");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(webkit_web_context_get_security_manager(context), "vorn");
  if (g_strcmp0(g_getenv("BARE_CACHE_MODEL"), "viewer") == 0)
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
  if (const char* policy = g_getenv("BARE_HW_POLICY")) {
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
