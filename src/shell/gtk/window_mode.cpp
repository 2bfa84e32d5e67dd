/*
 * Builds a GTK window around a web view, connects it to the bridge and runs the main loop. One
 * Window on the stack of run_window is passed by address to the callbacks, so it has to outlive
 * the loop. Page files come from serve_page, navigation is judged by decide_policy, and page
 * messages go through on_script_message to the bridge. Once the loop runs, start_program creates
 * the app and dispatcher, attaches the bridge and then loads the page. Destroying the window quits
 * the loop, after which the dispatcher and the app are torn down in that order.
 */
#include "shell/gtk/window_mode.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "app/setup.h"
#include "shell/desktop_services.h"
#include "shell/gtk/gtk_dialogs.h"
#include "shell/gtk/web_bridge.h"
#include "shell/page_address.h"
#include "shell/page_files.h"
#include "shell/shell_script.h"
#include "shell/window_module.h"

namespace korvath::shell {
namespace {

// KORVATH_SMOKE_TEST=1 (used by the window smoke test only): once the page has loaded,
// call get_app_version through the bridge from the page, check that the page's main
// module loaded, print "smoke: ok VERSION" and "smoke: storage kept|empty" (whether a
// local storage value from an earlier run survived), then close the window.
constexpr const char* kSmokeCheck = R"JS(
const version = await window.__SHELL__.core.invoke('get_app_version');
await import(new URL('app.js', document.baseURI).href);
if (!document.getElementById('game-output')) throw new Error('the page has no game output');
const kept = localStorage.getItem('korvath-smoke-test') === 'kept';
localStorage.setItem('korvath-smoke-test', 'kept');
return version + (kept ? ' kept' : ' empty');
)JS";

// State of one window run. `app` and `dispatcher` stay empty until start_program fills them.
// Members are destroyed in reverse order, so the dispatcher goes before the app and the app before
// the handle it was set up with; keep that order when adding fields.
struct Window {
  const AppContext* context = nullptr;
  std::shared_ptr<WebBridge> bridge;
  std::shared_ptr<GtkDialogs> dialogs;
  AppHandle handle;
  std::unique_ptr<App> app;
  std::unique_ptr<Dispatcher> dispatcher;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool smoke = false;
  int exit_code = 0;
};

void serve_page(WebKitURISchemeRequest* request, gpointer) {
  std::optional<PageFile> file;
  // An address outside the page origin and a path without a page file end the same way, as a
  // not-found error.
  if (auto path = page_path_of(webkit_uri_scheme_request_get_uri(request))) file = serve_page_file(*path);
  if (!file) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not Found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // WebKit may read the stream after this function returns, so the body moves to the heap. The
  // GBytes deletes the string when its last reference goes, which avoids copying the file.
  auto* body = new std::string(std::move(file->body));
  const gint64 size = static_cast<gint64>(body->size());
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  // The type is a string view, which need not end in a null byte, so a temporary string supplies
  // one for the C call.
  webkit_uri_scheme_response_set_content_type(response, std::string(file->content_type).c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  // These drop the references created here; the request, response and stream keep their own for as
  // long as they need them.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Every frame stays on the page's own documents; new windows are never opened.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                       gpointer) {
  // FALSE leaves the decision to WebKit's default handling, while TRUE below says it was made
  // here.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // The two other decision types have returned by now, so the cast to a navigation decision holds.
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri != nullptr && navigation_allowed(uri)) webkit_policy_decision_use(decision);
  else webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Zoom stays at 100 %, whatever asked for another level.
void keep_zoom(WebKitWebView* view, GParamSpec*, gpointer) {
  // Setting the level can notify again; that second call finds 1.0 and stops.
  if (webkit_web_view_get_zoom_level(view) != 1.0) webkit_web_view_set_zoom_level(view, 1.0);
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* w = static_cast<Window*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) {
    std::cerr << "[shell] dropped a bridge message that is not text" << std::endl;
    return;
  }
  gchar* text = jsc_value_to_string(value);
  // The bridge gets a view of this text, so it is freed only after the call returns.
  w->bridge->receive(text);
  g_free(text);
}

void smoke_done(GObject* source, GAsyncResult* result, gpointer data) {
  auto* w = static_cast<Window*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  // No value means the script threw or could not run; the exit code then becomes 1.
  if (value == nullptr) {
    std::cout << "smoke: failed " << (error != nullptr ? error->message : "") << std::endl;
    if (error != nullptr) g_error_free(error);
    w->exit_code = 1;
  } else {
    gchar* text = jsc_value_to_string(value);
    std::string answer = text;
    g_free(text);
    g_object_unref(value);
    // The script puts one space before the storage word, so the split is at the last space: "1.2
    // beta kept" gives "1.2 beta" and "kept".
    const std::size_t space = answer.rfind(' ');
    std::cout << "smoke: ok " << answer.substr(0, space) << "\n"
              << "smoke: storage " << answer.substr(space + 1) << std::endl;
  }
  // Success and failure both close the window, which ends the main loop and lets run_window return
  // the exit code.
  gtk_widget_destroy(w->window);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* w = static_cast<Window*>(data);
  // On commit the new document replaces the old one, so replies still under way for the old one
  // must be cut off from here on.
  if (event == WEBKIT_LOAD_COMMITTED) w->bridge->new_page();
  if (event == WEBKIT_LOAD_FINISHED && w->smoke) {
    // Cleared before the check starts, so a later finished load does not start a second one.
    w->smoke = false;
    webkit_web_view_call_async_javascript_function(view, kSmokeCheck, -1, nullptr, nullptr, nullptr,
                                                   nullptr, smoke_done, w);
  }
}

// The set-up step runs once the loop is ready; the page loads only after the
// dispatcher exists, so no call arrives before it.
gboolean start_program(gpointer data) {
  auto* w = static_cast<Window*>(data);
  w->app = setup_app(w->handle);
  w->dispatcher = make_dispatcher(*w->app);
  // The lambda keeps the Window pointer and looks the dispatcher up at each call, so both must
  // exist while the bridge can still receive calls.
  w->bridge->attach(w->view, w->dialogs.get(), [w](CommandCall call) {
    return w->dispatcher->dispatch(std::move(call));
  });
  const std::string start = std::string(kPageOrigin) + "/" + std::string(w->context->window.start_page);
  webkit_web_view_load_uri(w->view, start.c_str());
  // Removing the source makes the set-up run once; otherwise the idle callback would repeat it.
  return G_SOURCE_REMOVE;
}

// Without a GPU render node (virtual machines, Xvfb) the accelerated renderer never
// shows the page, so the web view renders in software there.
bool render_node_present() {
  std::error_code error;
  // With the error code passed in, a missing directory gives an empty range instead of an
  // exception, and the answer is false.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

WebKitWebContext* make_web_context(const PathResolver& paths) {
  // Without a data directory the files go to ".korvath/webview" under the working directory. The
  // cache tries its own directory, then the data directory, then that same fallback.
  const auto data = paths.app_data_dir().value_or(".korvath") / "webview";
  const auto cache = paths.app_cache_dir().value_or(paths.app_data_dir().value_or(".korvath")) / "webview";
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_register_uri_scheme(context, "korvath", serve_page, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // As a secure scheme the page is not treated as insecure content. The CORS registration matters
  // because module scripts are fetched with CORS requests.
  webkit_security_manager_register_uri_scheme_as_secure(security, "korvath");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "korvath");
  return context;
}

}  // namespace

int run_window(const AppContext& context, std::vector<std::string> argv) {
  // Unlike gtk_init, this form returns false without a display instead of ending the process, so
  // the hint about --browser can be printed.
  if (!gtk_init_check(nullptr, nullptr)) {
    std::cerr << "[shell] cannot open the display; start with --browser to use a web browser instead"
              << std::endl;
    return 1;
  }
  Window w;
  w.context = &context;
  // The null test comes first because a string view must not be built from a null pointer. Values
  // other than exactly "1" leave the check off.
  w.smoke = std::getenv("KORVATH_SMOKE_TEST") != nullptr &&
            std::string_view(std::getenv("KORVATH_SMOKE_TEST")) == "1";
  w.bridge = std::make_shared<WebBridge>();
  w.dialogs = std::make_shared<GtkDialogs>();
  auto environment = std::make_shared<ProcessEnvironment>();
  auto paths = std::make_shared<XdgPaths>(environment);
  w.handle = AppHandle{w.bridge, w.dialogs, paths, std::make_shared<XdgUrlOpener>(),
                       std::make_shared<ExecRestarter>(std::move(argv)), environment};

  WebKitWebContext* web_context = make_web_context(*paths);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string script = shell_script(Transport::Window);
  // Injected at document start, the script is in place before the page's own scripts run; embedded
  // frames do not get it.
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);
  // Connected before the handler name is registered, so a message cannot arrive with nobody
  // listening.
  g_signal_connect(content, "script-message-received::korvath", G_CALLBACK(on_script_message), &w);
  webkit_user_content_manager_register_script_message_handler(content, "korvath");

  // The context and content manager can be given only at construction, so both are complete before
  // the view is made.
  w.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                        "user-content-manager", content, nullptr));
  g_object_unref(content);
  g_object_unref(web_context);
  if (!render_node_present()) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(w.view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  g_signal_connect(w.view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
  g_signal_connect(w.view, "notify::zoom-level", G_CALLBACK(keep_zoom), nullptr);
  g_signal_connect(w.view, "load-changed", G_CALLBACK(on_load_changed), &w);
  // After this, a flush that is still scheduled finds no view and drops its batch instead of using
  // a destroyed widget.
  g_signal_connect(w.view, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<Window*>(data)->bridge->detach();
                   }),
                   &w);

  const WindowConfig& config = context.window;
  w.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(w.window), std::string(config.title).c_str());
  gtk_window_set_default_size(GTK_WINDOW(w.window), config.width, config.height);
  // The minimum is requested on the view; the window cannot shrink below what its child asks for.
  gtk_widget_set_size_request(GTK_WIDGET(w.view), config.min_width, config.min_height);
  // The pixels are not copied, so the context has to outlive the icon. The layout read is 32 rows
  // of 32 * 4 = 128 bytes, 4096 in all.
  GBytes* icon_bytes = g_bytes_new_static(context.icon_rgba.data(), context.icon_rgba.size());
  GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(icon_bytes, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4);
  gtk_window_set_icon(GTK_WINDOW(w.window), icon);
  g_object_unref(icon);
  g_bytes_unref(icon_bytes);
  gtk_container_add(GTK_CONTAINER(w.window), GTK_WIDGET(w.view));
  g_signal_connect(w.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  w.dialogs->set_parent(GTK_WINDOW(w.window));
  gtk_widget_show_all(w.window);
  gtk_widget_grab_focus(GTK_WIDGET(w.view));

  // Only queued here; it runs once gtk_main below starts the loop.
  g_idle_add(start_program, &w);
  gtk_main();
  // The dispatcher was made from a reference to the app, so it must go first.
  w.dispatcher.reset();
  w.app.reset();
  return w.exit_code;
}

}  // namespace korvath::shell

// C linkage and default visibility let the entry be found by its plain name. The assertion breaks
// the build if the signature and WindowEntry drift apart. The caller's argument vector is moved
// from.
extern "C" __attribute__((visibility("default"))) int korvath_run_window(
    const korvath::shell::AppContext* context, std::vector<std::string>* argv) {
  static_assert(std::is_same_v<decltype(&korvath_run_window), korvath::shell::WindowEntry>);
  return korvath::shell::run_window(*context, std::move(*argv));
}
