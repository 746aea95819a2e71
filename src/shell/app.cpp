#include "shell/app.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "answer_limit.h"
#include "shell/bridge_script.h"
#include "shell/envelope.h"
#include "shell/grants.h"
#include "shell/image_route.h"
#include "shell/main_thread.h"
#include "shell/navigation.h"
#include "shell/print.h"
#include "shell/scheme.h"
#include "shell/services/services.h"
#include "shell/single_instance.h"
#include "shell/services/updater/install.h"
#include "shell/services/updater/updater.h"
#include "shell/task_pool.h"

namespace vorn_lib::shell {

struct AppInner {
  std::shared_ptr<AppCore> core;
  Context context;
  std::vector<std::string> args;
  std::set<Service> services;
  InvokeHandler invoke;
  SetupStep setup;
  RunEventHandler on_event;
  std::unique_ptr<TaskPool> pool;
  bool automation = false;
  // Under automation only: where prints go as PDF, without a dialog (end-to-end tests).
  std::optional<std::string> print_to_file;
  bool printing = false;  // one printout at a time: a second request while one runs does nothing
  HandOverHandler on_hand_over;
  std::unique_ptr<SingleInstance> instance;
  bool hands_over = false;  // another process is the running instance: run() only hands over

  WebKitWebContext* web_context = nullptr;
  WebKitUserContentManager* content_manager = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::string window_label;

  MenuBar menu;
  MenuEventHandler menu_handler;
  int exit_code = 0;

  // The program's own file, resolved at start (an update replaces it), and whether the main
  // loop ended to start it again.
  std::string executable;
  bool restart_requested = false;
  std::shared_ptr<updater::UpdaterBridge> updater;
};

namespace {

// ---- Serving the page -------------------------------------------------------------------

// Answers a scheme request with `bytes`. A document's own file (`from_document`) gets headers that
// keep it inert: an SVG opened as a page of this origin must not run script or load anything.
void finish_with_bytes(WebKitURISchemeRequest* request, std::vector<std::uint8_t> body, int status,
                       const char* reason, const std::string& content_type, bool from_document) {
  auto size = static_cast<gint64>(body.size());
  auto* heap = new std::vector<std::uint8_t>(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(heap->data(), heap->size(),
                                             [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); },
                                             heap);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  if (from_document) {
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_append(headers, "Content-Security-Policy",
                                "default-src 'none'; style-src 'unsafe-inline'; sandbox");
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void finish_with_image(WebKitURISchemeRequest* request, ImageAnswer answer) {
  finish_with_bytes(request, std::move(answer.bytes), answer.status, answer.reason.c_str(), answer.content_type, true);
}

// A local image of a document: read on a worker (a slow disk must not stall the window), answered
// on the main thread.
void serve_image_request(AppInner* inner, WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::optional<std::string> path = image_path_from_uri(uri ? uri : "");
  if (!path) {
    finish_with_image(request, ImageAnswer{400, "Bad Request", "text/plain", {}});
    return;
  }
  g_object_ref(request);
  inner->pool->spawn([request, path = std::move(*path)] {
    auto answer = std::make_shared<ImageAnswer>(read_image_file(path));
    run_on_main([request, answer] {
      finish_with_image(request, std::move(*answer));
      g_object_unref(request);
    });
  });
}

void serve_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* inner = static_cast<AppInner*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (path && std::string_view(path) == IMAGE_ROUTE_PATH) {
    serve_image_request(inner, request);
    return;
  }
  auto served = serve_request(inner->context.files, path ? path : "");
  if (!served) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no file for %s", path ? path : "");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  finish_with_bytes(request, std::move(served->bytes), 200, "OK", served->content_type, false);
}

// ---- The bridge: page -> native ---------------------------------------------------------

std::string json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The reply's text: {"ok": value} or {"err": text}. Never larger than the page can hold: an
// answer over the limit becomes a refusal saying so, as does one that cannot be built at all.
std::string reply_text(bool ok, std::string text) {
  try {
    std::string envelope;
    if (ok) {
      if (text.size() <= MAX_ANSWER_BYTES - 8) {
        envelope.reserve(text.size() + 8);
        envelope.append("{\"ok\":").append(text).append("}");
      } else {
        ok = false;
        text = "the answer is " + over_answer_limit_text();
      }
    }
    if (!ok) {
      envelope = "{\"err\":" + json_text(text) + "}";
      if (envelope.size() > MAX_ANSWER_BYTES) envelope = "{\"err\":" + json_text("the error text is " + over_answer_limit_text()) + "}";
    }
    return envelope;
  } catch (const std::bad_alloc&) {
    return "{\"err\":\"out of memory\"}";
  }
}

// From this size on, a reply's string is built in a JavaScript heap of its own, dropped as soon
// as the reply is sent. In the message's shared context it would stay until that heap is next
// collected, which nothing in this process brings about: each reload of a document of a few
// megabytes would leave tens of megabytes behind. A heap of its own costs about a millisecond,
// too much for every small answer.
constexpr std::size_t OWN_HEAP_REPLY_BYTES = std::size_t{64} << 10;

// Answers the page from any thread: the reply object is only touched on the main thread.
Responder make_responder(WebKitScriptMessageReply* reply, JSCContext* js) {
  webkit_script_message_reply_ref(reply);
  g_object_ref(js);
  return Responder([reply, js](bool ok, std::string text) {
    std::string envelope = reply_text(ok, std::move(text));
    run_on_main([reply, js, envelope = std::move(envelope)] {
      g_autoptr(JSCContext) own = envelope.size() >= OWN_HEAP_REPLY_BYTES ? jsc_context_new() : nullptr;
      JSCValue* value = jsc_value_new_string(own ? own : js, envelope.c_str());
      // The reply is serialised for the page here; nothing keeps the value afterwards.
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    });
  });
}

bool page_is_local(AppInner* inner) {
  const char* uri = inner->view ? webkit_web_view_get_uri(inner->view) : nullptr;
  return uri && is_app_address(uri);
}

// The one check in front of every command, event subscription and platform call: only the
// app's own page in the main window talks to the shell.
bool bridge_open_to_page(AppInner* inner) { return inner->window_label == "main" && page_is_local(inner); }

constexpr const char* kBridgeRefused = "refused: only the app's own page in the main window may call the shell";

void quit_with(AppInner* inner, int code) {
  inner->exit_code = code;
  gtk_main_quit();
}

// Ends this run the way closing the window does, so the web view's data is written; App::run
// then leaves a helper that starts the installed program (not this process's old file), with
// the same arguments and the program's own name as argv[0], once this process has exited.
void restart(AppInner* inner, const Responder& responder) {
  if (inner->executable.empty() || access(inner->executable.c_str(), X_OK) != 0) {
    responder.reject("Cannot restart: the program's file " + inner->executable + " cannot be run");
    return;
  }
  responder.resolve("null");
  inner->restart_requested = true;
  // The new process must find the application's name free, or it would hand its files back to
  // this one, which is about to end.
  if (inner->instance) inner->instance->release();
  if (inner->window) gtk_widget_destroy(inner->window);
  else quit_with(inner, 0);
}

void handle_platform_call(AppInner* inner, const std::string& name, const nlohmann::json& args,
                          const Responder& responder) {
  auto dot = name.find('.');
  std::string service = name.substr(0, dot);
  std::string operation = dot == std::string::npos ? "" : name.substr(dot + 1);
  std::string subject;
  bool has_subject = false;
  auto take = [&](const char* key) {
    if (args.is_object() && args.contains(key) && args[key].is_string()) {
      subject = args[key].get<std::string>();
      has_subject = true;
    }
  };
  if (service == "fs") take("path");
  if (service == "opener" && operation == "open_url") take("url");

  PlatformCall call{inner->window_label, page_is_local(inner), service, operation, std::nullopt};
  if (has_subject) call.subject = subject;
  auto allowed = check_platform_call(inner->context.grants, call);
  if (!allowed) {
    responder.reject(allowed.error());
    return;
  }
  bool registered = service == "app" || service == "event" || service == "webview" ||
                    (service == "opener" && inner->services.count(Service::Opener)) ||
                    (service == "process" && inner->services.count(Service::Process)) ||
                    (service == "updater" && inner->updater);
  if (registered) {
    if (name == "app.version") return responder.resolve(json_text(inner->context.version));
    if (name == "app.name") return responder.resolve(json_text(inner->context.product_name));
    if (name == "event.listen" || name == "event.unlisten") return responder.resolve("null");
    if (name == "process.exit") {
      int code = args.is_object() && args.contains("code") && args["code"].is_number_integer()
                     ? args["code"].get<int>()
                     : 0;
      responder.resolve("null");
      quit_with(inner, code);
      return;
    }
    if (name == "process.restart") {
      restart(inner, responder);
      return;
    }
    if (service == "updater") {
      inner->updater->handle(operation, args, responder);
      return;
    }
    if (name == "webview.print") {
      std::string title = args.is_object() && args.contains("title") && args["title"].is_string()
                              ? args["title"].get<std::string>()
                              : std::string();
      // Answered once the printout is done, so the page knows when it may change again. The
      // print starts after this handler has returned: the dialog runs a loop of its own.
      run_on_main([inner, title, responder] {
        if (!inner->view || inner->printing) return responder.resolve("null");
        inner->printing = true;
        print_page(inner->view, GTK_WINDOW(inner->window), title, inner->print_to_file, [inner, responder] {
          inner->printing = false;
          responder.resolve("null");
        });
      });
      return;
    }
    if (name == "opener.open_url") {
      auto core = inner->core;
      core->spawn([core, subject, responder] {
        auto opened = core->opener->open_url(subject);
        if (opened) responder.resolve("null");
        else responder.reject(opened.error());
      });
      return;
    }
  }
  responder.reject(name + " is not available");
}

// Messages of the bridge script itself, not offered to the page's code.
void handle_shell_message(AppInner* inner, const std::string& name, const nlohmann::json& args,
                          const Responder& responder) {
  if (name == "theme" && args.is_object() && args.contains("dark") && args["dark"].is_boolean()) {
    // The menu bar and the dialogs take GTK's dark variant while the page shows a dark theme,
    // so the window is one colour.
    GtkSettings* settings = inner->window ? gtk_widget_get_settings(inner->window) : gtk_settings_get_default();
    if (settings) g_object_set(settings, "gtk-application-prefer-dark-theme", args["dark"].get<bool>() ? TRUE : FALSE,
                               nullptr);
    responder.resolve("null");
    return;
  }
  responder.reject("malformed call");
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* inner = static_cast<AppInner*>(data);
  Responder responder = make_responder(reply, jsc_value_get_context(value));
  if (!bridge_open_to_page(inner)) {
    responder.reject(kBridgeRefused);
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    responder.reject("malformed call");
    return TRUE;
  }
  Result<Envelope, std::string> parsed = Err(std::string("malformed call"));
  {
    gchar* text = jsc_value_to_string(value);
    try {
      parsed = parse_envelope(text ? std::string_view(text) : std::string_view());
    } catch (const std::bad_alloc&) {
      parsed = Err(std::string("out of memory"));
    }
    g_free(text);
  }
  if (!parsed) {
    responder.reject(parsed.error());
    return TRUE;
  }
  Envelope& call = parsed.value();
  try {
    if (call.kind == "platform") {
      handle_platform_call(inner, call.name, call.args, responder);
    } else if (call.kind == "shell") {
      handle_shell_message(inner, call.name, call.args, responder);
    } else {
      Invoke invoke{std::move(call.name), std::move(call.args), AppHandle(inner->core), responder};
      if (!inner->invoke || !inner->invoke(invoke)) responder.reject("Command " + invoke.command + " not found");
    }
  } catch (const std::exception& e) {
    // Nothing a call does may end the process: it becomes the call's error.
    responder.reject(e.what());
  }
  return TRUE;
}

// ---- Native -> page ---------------------------------------------------------------------

void emit_to_page(const std::weak_ptr<AppInner>& weak, std::string_view event, std::string payload) {
  // An event the page could not hold is dropped, as any failed emit is.
  if (payload.size() > MAX_ANSWER_BYTES) return;
  std::string script = "window.__VORN_INTERNAL__ && window.__VORN_INTERNAL__.dispatch(" +
                       json_text(std::string(event)) + "," + payload + ");";
  run_on_main([weak, script = std::move(script)] {
    auto inner = weak.lock();
    if (!inner || !inner->view || !bridge_open_to_page(inner.get())) return;
    webkit_web_view_evaluate_javascript(inner->view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  });
}

// Progress of a long platform call, to the page-side channel the call named.
void send_to_channel(const std::weak_ptr<AppInner>& weak, std::int64_t channel, std::string message) {
  std::string script = "window.__VORN_INTERNAL__ && window.__VORN_INTERNAL__.deliver(" + std::to_string(channel) +
                       "," + message + ");";
  run_on_main([weak, script = std::move(script)] {
    auto inner = weak.lock();
    if (!inner || !inner->view || !bridge_open_to_page(inner.get())) return;
    webkit_web_view_evaluate_javascript(inner->view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  });
}

// ---- Dropped files ------------------------------------------------------------------------

// Runs before the web view's own handler, so the paths reach the page before its drop event.
void on_drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint,
                           gpointer user) {
  auto* inner = static_cast<AppInner*>(user);
  if (!bridge_open_to_page(inner)) return;
  nlohmann::json paths = nlohmann::json::array();
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** uri = uris; *uri; ++uri) {
      if (gchar* file = g_filename_from_uri(*uri, nullptr, nullptr)) {
        paths.push_back(to_valid_utf8(file));
        g_free(file);
      }
    }
    g_strfreev(uris);
  }
  std::string script = "window.__VORN_INTERNAL__ && window.__VORN_INTERNAL__.setDroppedPaths(" +
                       json_text(paths) + ");";
  webkit_web_view_evaluate_javascript(inner->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

// ---- Where the window may go ------------------------------------------------------------------

void open_outside(AppInner* inner, std::string url) {
  if (!inner->services.count(Service::Opener) || !inner->core->opener) return;
  auto core = inner->core;
  // The desktop's handler is launched off the main thread; a failure has nobody to tell.
  core->spawn([core, url = std::move(url)] { (void)core->opener->open_url(url); });
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;  // responses: the default handling
  auto* inner = static_cast<AppInner*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const char* current = webkit_web_view_get_uri(view);
  WebKitNavigationType kind = webkit_navigation_action_get_navigation_type(action);
  NavigationRequest request;
  request.target = target ? target : "";
  request.current = current ? current : "";
  request.new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  request.link_click = kind == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  request.form = kind == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED || kind == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED;
  request.user_gesture = webkit_navigation_action_is_user_gesture(action);
  request.mouse_button = webkit_navigation_action_get_mouse_button(action);
  switch (decide_navigation(request)) {
    case NavigationVerdict::Allow: webkit_policy_decision_use(decision); break;
    case NavigationVerdict::OpenOutside:
      webkit_policy_decision_ignore(decision);
      open_outside(inner, std::string(request.target));
      break;
    case NavigationVerdict::Refuse: webkit_policy_decision_ignore(decision); break;
  }
  return TRUE;
}

// ---- Menu -------------------------------------------------------------------------------

void run_predefined(AppInner* inner, PredefinedKind kind) {
  GtkWindow* window = GTK_WINDOW(inner->window);
  auto edit = [&](const char* command) {
    if (inner->view) webkit_web_view_execute_editing_command(inner->view, command);
  };
  switch (kind) {
    case PredefinedKind::Quit: gtk_window_close(window); break;
    case PredefinedKind::Undo: edit(WEBKIT_EDITING_COMMAND_UNDO); break;
    case PredefinedKind::Redo: edit(WEBKIT_EDITING_COMMAND_REDO); break;
    case PredefinedKind::Cut: edit(WEBKIT_EDITING_COMMAND_CUT); break;
    case PredefinedKind::Copy: edit(WEBKIT_EDITING_COMMAND_COPY); break;
    case PredefinedKind::Paste: edit(WEBKIT_EDITING_COMMAND_PASTE); break;
    case PredefinedKind::SelectAll: edit(WEBKIT_EDITING_COMMAND_SELECT_ALL); break;
    case PredefinedKind::Minimize: gtk_window_iconify(window); break;
    case PredefinedKind::Maximize:
      if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
      else gtk_window_maximize(window);
      break;
    case PredefinedKind::Fullscreen: {
      GdkWindow* gdk = gtk_widget_get_window(inner->window);
      bool full = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
      if (full) gtk_window_unfullscreen(window);
      else gtk_window_fullscreen(window);
      break;
    }
    default: break;
  }
}

// The desktop's usual keys for the predefined kinds.
std::optional<KeyBinding> predefined_accelerator(PredefinedKind kind) {
  switch (kind) {
    case PredefinedKind::Quit: return KeyBinding{GDK_KEY_q, GDK_CONTROL_MASK};
    case PredefinedKind::Undo: return KeyBinding{GDK_KEY_z, GDK_CONTROL_MASK};
    case PredefinedKind::Redo: return KeyBinding{GDK_KEY_z, GDK_CONTROL_MASK | GDK_SHIFT_MASK};
    case PredefinedKind::Cut: return KeyBinding{GDK_KEY_x, GDK_CONTROL_MASK};
    case PredefinedKind::Copy: return KeyBinding{GDK_KEY_c, GDK_CONTROL_MASK};
    case PredefinedKind::Paste: return KeyBinding{GDK_KEY_v, GDK_CONTROL_MASK};
    case PredefinedKind::SelectAll: return KeyBinding{GDK_KEY_a, GDK_CONTROL_MASK};
    case PredefinedKind::Fullscreen: return KeyBinding{GDK_KEY_F11, 0};
    default: return std::nullopt;
  }
}

struct MenuActivation {
  AppInner* inner;
  std::string custom_id;
  std::optional<PredefinedKind> kind;
};

void on_menu_item_activate(GtkMenuItem*, gpointer data) {
  auto* activation = static_cast<MenuActivation*>(data);
  if (activation->kind) {
    run_predefined(activation->inner, *activation->kind);
  } else if (activation->inner->menu_handler) {
    activation->inner->menu_handler(activation->custom_id);
  }
}

void connect_activation(GtkWidget* item, MenuActivation activation) {
  auto* boxed = new MenuActivation(std::move(activation));
  g_signal_connect_data(item, "activate", G_CALLBACK(on_menu_item_activate), boxed,
                        [](gpointer p, GClosure*) { delete static_cast<MenuActivation*>(p); },
                        GConnectFlags(0));
}

void add_bindings(GtkWidget* item, GtkAccelGroup* accel, const std::vector<KeyBinding>& bindings, bool active) {
  if (bindings.empty()) return;
  if (active) {
    for (std::size_t i = 0; i < bindings.size(); ++i)
      gtk_widget_add_accelerator(item, "activate", accel, bindings[i].keyval,
                                 GdkModifierType(bindings[i].modifiers), i == 0 ? GTK_ACCEL_VISIBLE : GtkAccelFlags(0));
  } else if (auto* label = gtk_bin_get_child(GTK_BIN(item)); label && GTK_IS_ACCEL_LABEL(label)) {
    // A second place of the same item shows the keys; the first place answers them.
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), bindings[0].keyval, GdkModifierType(bindings[0].modifiers));
  }
}

Result<GtkWidget*, std::string> build_menu_bar(AppInner* inner, GtkAccelGroup* accel) {
  GtkWidget* bar = gtk_menu_bar_new();
  std::set<std::string> bound;
  for (const Submenu& sub : inner->menu.submenus) {
    GtkWidget* top = gtk_menu_item_new_with_label(sub.title.c_str());
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(menu), accel);
    gtk_widget_set_sensitive(top, sub.enabled);
    bool last_was_separator = true;  // no separator at the top
    for (const MenuEntry& entry : sub.entries) {
      if (std::holds_alternative<Separator>(entry)) {
        if (!last_was_separator) gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
        last_was_separator = true;
        continue;
      }
      GtkWidget* item = nullptr;
      if (auto* custom = std::get_if<std::shared_ptr<const CustomItem>>(&entry)) {
        const CustomItem& c = **custom;
        item = gtk_menu_item_new_with_label(c.label.c_str());
        gtk_widget_set_sensitive(item, c.enabled);
        if (!c.accelerator.empty()) {
          auto bindings = parse_accelerator(c.accelerator);
          if (!bindings) {
            gtk_widget_destroy(bar);
            return Err(bindings.error());
          }
          add_bindings(item, accel, bindings.value(), bound.insert(c.id).second);
        }
        connect_activation(item, {inner, c.id, std::nullopt});
      } else {
        const auto& p = std::get<PredefinedItem>(entry);
        if (!predefined_kind_shown(p.kind)) continue;
        std::string label = to_gtk_mnemonic(p.label ? *p.label : std::string(predefined_label(p.kind)));
        item = gtk_menu_item_new_with_mnemonic(label.c_str());
        if (auto key = predefined_accelerator(p.kind)) add_bindings(item, accel, {*key}, true);
        connect_activation(item, {inner, "", p.kind});
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
      last_was_separator = false;
    }
    // Drop a separator left at the end by items this desktop does not show.
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    if (GList* last = g_list_last(children); last && GTK_IS_SEPARATOR_MENU_ITEM(last->data))
      gtk_widget_destroy(GTK_WIDGET(last->data));
    g_list_free(children);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  }
  return bar;
}

// ---- Automation (end-to-end tests only) ----------------------------------------------------

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<AppInner*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* inner = static_cast<AppInner*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, inner->context.product_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), inner);
}

// True when a GPU render node exists (/dev/dri/renderD*).
bool has_gpu_render_node() {
  GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
  if (!dir) return false;
  bool found = false;
  while (const char* name = g_dir_read_name(dir)) found = found || g_str_has_prefix(name, "renderD");
  g_dir_close(dir);
  return found;
}

std::string data_dir_for(const std::string& identifier) {
  return std::string(g_get_user_data_dir()) + "/" + identifier;
}

}  // namespace

// ---- App ------------------------------------------------------------------------------------

App::App(std::shared_ptr<AppInner> inner) : inner_(std::move(inner)) {}

AppHandle App::handle() const { return AppHandle(inner_->core); }

void App::set_menu(MenuBar menu) { inner_->menu = std::move(menu); }

void App::on_menu_event(MenuEventHandler handler) { inner_->menu_handler = std::move(handler); }

const std::vector<std::string>& App::args() const { return inner_->args; }

Result<Unit, std::string> App::create_window(const WindowConfig& config) {
  AppInner* inner = inner_.get();
  if (inner->window) return Err(std::string("a window labelled \"") + inner->window_label + "\" already exists");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
  if (config.min_width > 0 || config.min_height > 0) {
    GdkGeometry geometry{};
    geometry.min_width = config.min_width;
    geometry.min_height = config.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(GTK_WINDOW(window), config.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window), config.decorations);
  if (config.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window));

  const WindowIcon& icon = inner->context.default_window_icon;
  if (icon.width > 0 && icon.rgba.size() == static_cast<std::size_t>(icon.width * icon.height * 4)) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                 icon.height, icon.width * 4, nullptr, nullptr);
    gtk_window_set_icon(GTK_WINDOW(window), pixbuf);
    g_object_unref(pixbuf);
  }

  GtkAccelGroup* accel = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(window), accel);
  g_object_unref(accel);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  if (!inner->menu.submenus.empty()) {
    auto bar = build_menu_bar(inner, accel);
    if (!bar) {
      gtk_widget_destroy(window);
      return Err(bar.error());
    }
    gtk_box_pack_start(GTK_BOX(box), bar.value(), FALSE, FALSE, 0);
  }

  inner->content_manager = webkit_user_content_manager_new();
  // The bridge and the link handling exist only in the app's own page.
  static const gchar* const app_pages[] = {"vorn://app/*", nullptr};
  auto add_script = [&](std::string_view source) {
    WebKitUserScript* script = webkit_user_script_new(std::string(source).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, app_pages, nullptr);
    webkit_user_content_manager_add_script(inner->content_manager, script);
    webkit_user_script_unref(script);
  };
  add_script(bridge_script());
  // The renderer's performance marks and frame monitor are for the benchmarks only.
  if (const char* marks = g_getenv("VORN_BENCH_MARKS"); marks && std::string_view(marks) == "1")
    add_script("window.__VORN_BENCH_MARKS__ = true;");
  if (inner->services.count(Service::Opener)) add_script(link_interception_script());
  g_signal_connect(inner->content_manager, "script-message-with-reply-received::vorn",
                   G_CALLBACK(on_script_message), inner);
  webkit_user_content_manager_register_script_message_handler_with_reply(inner->content_manager, "vorn", nullptr);

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", inner->web_context,
                                            "user-content-manager", inner->content_manager,
                                            "is-controlled-by-automation", inner->automation ? TRUE : FALSE,
                                            nullptr));
  g_object_unref(inner->content_manager);  // the view keeps it
  if (!has_gpu_render_node()) {
    // Without a GPU, accelerated compositing runs on a software renderer: it draws the same
    // pages, but starts slower and takes more memory than WebKit's non-accelerated path.
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  inner->view = WEBKIT_WEB_VIEW(view);
  inner->window = window;
  inner->window_label = config.label;
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), inner);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), inner);
  // No second window, whatever asks for one.
  g_signal_connect(view, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                     return nullptr;
                   }),
                   nullptr);
  // The page (or an automation session) closing its view closes the window.
  g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                     auto* in = static_cast<AppInner*>(data);
                     if (in->window) gtk_widget_destroy(in->window);
                   }),
                   inner);
  gtk_box_pack_start(GTK_BOX(box), view, TRUE, TRUE, 0);

  g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* in = static_cast<AppInner*>(data);
                     if (in->on_event) in->on_event(AppHandle(in->core), RunEvent::ExitRequested);
                     return FALSE;
                   }),
                   inner);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* in = static_cast<AppInner*>(data);
                     in->view = nullptr;
                     in->window = nullptr;
                     gtk_main_quit();
                   }),
                   inner);

  webkit_web_view_load_uri(inner->view, ("vorn://app/" + config.page).c_str());
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(view);
  return Unit{};
}

int App::run(RunEventHandler on_event) {
  if (inner_->hands_over) return inner_->instance->hand_over(inner_->args);
  inner_->on_event = std::move(on_event);
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        std::unique_ptr<std::shared_ptr<AppInner>> owner(static_cast<std::shared_ptr<AppInner>*>(data));
        AppInner* inner = owner->get();
        if (inner->setup) {
          App app(*owner);
          auto done = inner->setup(app);
          inner->setup = nullptr;  // releases what the step kept
          if (!done) {
            std::fprintf(stderr, "Failed to setup app: %s\n", done.error().c_str());
            std::abort();
          }
        }
        if (inner->on_event) inner->on_event(AppHandle(inner->core), RunEvent::Ready);
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<AppInner>(inner_), nullptr);
  gtk_main();
  if (inner_->on_event) inner_->on_event(AppHandle(inner_->core), RunEvent::Exit);
  if (inner_->restart_requested) {
    if (auto started = updater::start_after_exit(inner_->executable, inner_->args); !started) {
      std::fprintf(stderr, "%s\n", started.error().c_str());
      return 1;
    }
  }
  return inner_->exit_code;
}

// ---- Builder ------------------------------------------------------------------------------

Builder::Builder() : core_(std::make_shared<AppCore>()) {}

Builder& Builder::plugin(Service service) {
  services_.push_back(service);
  return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  invoke_ = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupStep step) {
  setup_ = std::move(step);
  return *this;
}

Builder& Builder::single_instance(HandOverHandler handler) {
  hand_over_ = std::move(handler);
  return *this;
}

Result<App, std::string> Builder::build(Context context, std::vector<std::string> args) {
  int argc = 0;
  if (!gtk_init_check(&argc, nullptr)) return Err(std::string("cannot open the display"));

  auto inner = std::make_shared<AppInner>();
  inner->core = core_;
  inner->context = std::move(context);
  inner->args = std::move(args);
  inner->services = {services_.begin(), services_.end()};
  inner->invoke = std::move(invoke_);
  inner->setup = std::move(setup_);
  inner->pool = std::make_unique<TaskPool>();
  // Remote control by WebDriver is for the end-to-end tests only: off unless asked for.
  const char* automation = g_getenv("VORN_AUTOMATION");
  inner->automation = automation && std::string_view(automation) == "1";
  // Silent printing to a file is never open to a normal run, whatever its environment.
  const char* print_to_file = g_getenv("VORN_PRINT_TO_FILE");
  if (inner->automation && print_to_file && *print_to_file) inner->print_to_file = print_to_file;

  if (hand_over_) {
    inner->on_hand_over = std::move(hand_over_);
    std::weak_ptr<AppInner> weak = inner;
    inner->instance = std::make_unique<SingleInstance>(inner->context.identifier, [weak](HandedOver handed) {
      auto in = weak.lock();
      if (!in) return;
      in->on_hand_over(AppHandle(in->core), handed.args, handed.working_dir);
      if (in->window) gtk_window_present(GTK_WINDOW(in->window));
    });
    // WebKitWebDriver starts the app with the address of its automation server: that process
    // has a session to answer, so it runs even when another instance holds the name.
    bool answers_session = inner->automation && g_getenv("WEBKIT_INSPECTOR_SERVER");
    if (inner->instance->is_remote() && !answers_session) {
      inner->hands_over = true;
      return App(inner);
    }
  }

  TaskPool* pool = inner->pool.get();
  core_->spawn = [pool](std::function<void()> task) { pool->spawn(std::move(task)); };
  std::weak_ptr<AppInner> weak = inner;
  core_->emit = [weak](std::string_view event, std::string payload) { emit_to_page(weak, event, std::move(payload)); };
  if (inner->services.count(Service::Dialog)) core_->dialogs = make_desktop_dialogs();
  if (inner->services.count(Service::Opener)) core_->opener = make_desktop_opener();
  inner->executable = updater::running_executable();
  if (inner->services.count(Service::Updater)) {
    updater::UpdaterSettings settings = inner->context.updater;
    updater::UpdaterEnvironment environment;
    environment.current_version = inner->context.version;
    environment.executable = inner->executable;
    environment.https.user_agent = inner->context.product_name + "/" + inner->context.version;
    if (inner->automation) updater::apply_automation_overrides(settings, environment);
    inner->updater = std::make_shared<updater::UpdaterBridge>();
    inner->updater->updater = std::make_shared<updater::Updater>(std::move(settings), std::move(environment));
    inner->updater->spawn = core_->spawn;
    inner->updater->send = [weak](std::int64_t channel, std::string message) {
      send_to_channel(weak, channel, std::move(message));
    };
  }

  std::string data_dir = data_dir_for(inner->context.identifier);
  std::string cache_dir = std::string(g_get_user_cache_dir()) + "/" + inner->context.identifier;
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                                   "base-cache-directory", cache_dir.c_str(), nullptr);
  inner->web_context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // A document reader needs no page cache for back/forward: keep memory low.
  webkit_web_context_set_cache_model(inner->web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(inner->web_context, "vorn", serve_scheme_request, inner.get(), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(inner->web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "vorn");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "vorn");
  if (inner->automation) {
    webkit_web_context_set_automation_allowed(inner->web_context, TRUE);
    g_signal_connect(inner->web_context, "automation-started", G_CALLBACK(on_automation_started), inner.get());
  }
  return App(inner);
}

}  // namespace vorn_lib::shell
