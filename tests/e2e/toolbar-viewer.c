/* A fresh WebKitGTK window that shows one exported HTML file the way a reader's browser opens
 * it from disk, with the document's own scripts off; WebDriver can still look inside it.
 *   toolbar-viewer FILE_URI      (VORN_AUTOMATION=1 lets WebDriver drive it) */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static WebKitWebView *view;

static WebKitWebView *on_create_web_view(WebKitAutomationSession *session, gpointer data) {
  (void)session; (void)data;
  return view;
}

static void on_automation_started(WebKitWebContext *context, WebKitAutomationSession *session, gpointer data) {
  (void)context; (void)data;
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), NULL);
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) {
    g_printerr("usage: %s FILE_URI\n", argv[0]);
    return 2;
  }
  gboolean automation = g_strcmp0(g_getenv("VORN_AUTOMATION"), "1") == 0;
  WebKitWebContext *context = webkit_web_context_new_ephemeral();
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), NULL);
  }
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "vorn-export-viewer");
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 800);
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "is-controlled-by-automation",
                                      automation, NULL));
  WebKitSettings *settings = webkit_web_view_get_settings(view);
  /* The file's markup may not run script; the test's own queries still can. */
  webkit_settings_set_enable_javascript_markup(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(view, argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
