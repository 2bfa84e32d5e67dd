/*
 * Shows GTK message boxes and file choosers and turns the user's response into a callback or a
 * JSON reply. Page calls enter through answer_page_dialog, which picks ask or pick by name; both
 * return once the dialog is shown, and the reply follows from a response handler. The callback
 * therefore lives on the heap, owned by the signal connection, until that connection is freed.
 * Back-end calls are first handed to the main thread, and message also holds its caller until the
 * box is closed.
 */
#include "shell/gtk/gtk_dialogs.h"

#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "json/writer.h"
#include "shell/gtk/main_thread.h"

namespace korvath::shell {
namespace {

GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning: return GTK_MESSAGE_WARNING;
    case MessageKind::Error: return GTK_MESSAGE_ERROR;
    case MessageKind::Info: break;
  }
  // Info and any value outside the enum end here.
  return GTK_MESSAGE_INFO;
}

// A missing or non-string value gives the fallback. An empty string counts as present, so a title
// of "" stays empty.
std::string text_arg(const json::Node& args, std::string_view key, std::string_view fallback = "") {
  const json::Node* node = args.find(key);
  return node != nullptr && node->is_string() ? node->text : std::string(fallback);
}

// Only a JSON boolean true counts; the string "true" gives false.
bool bool_arg(const json::Node& args, std::string_view key) {
  const json::Node* node = args.find(key);
  return node != nullptr && node->is_bool() && node->boolean;
}

MessageKind kind_arg(const json::Node& args) {
  const std::string kind = text_arg(args, "kind");
  if (kind == "warning") return MessageKind::Warning;
  if (kind == "error") return MessageKind::Error;
  return MessageKind::Info;
}

// A question with one or two buttons, shown without blocking the main loop.
void ask(GtkWindow* parent, const json::Node& args, std::string_view mode, Responder respond) {
  // The mode selects buttons and reply: "ask" defaults to No and Yes, "confirm" to Cancel and OK,
  // and "message" has just OK.
  const bool question = mode == "ask";
  const bool single = mode == "message";
  // The text goes in through "%s" so that a percent sign in the page's message is not read as a
  // format.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             message_type(kind_arg(args)), GTK_BUTTONS_NONE, "%s",
                                             text_arg(args, "message").c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), text_arg(args, "title", "Korvath").c_str());
  if (!single) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), text_arg(args, "cancelLabel", question ? "No" : "Cancel").c_str(),
                          GTK_RESPONSE_NO);
  }
  gtk_dialog_add_button(GTK_DIALOG(dialog), text_arg(args, "okLabel", question ? "Yes" : "OK").c_str(),
                        GTK_RESPONSE_YES);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
  struct Pending {
    Responder respond;
    bool single;
  };
  // The response arrives after this function has returned, so the responder cannot stay on the
  // stack. The connection's destroy notifier deletes it when the closure is released.
  auto* pending = new Pending{std::move(respond), single};
  g_signal_connect_data(
      dialog, "response",
      G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        auto* p = static_cast<Pending*>(data);
        // A message box answers null however it was closed. For the other modes only the OK/Yes
        // button gives true, so closing the window counts as false.
        if (p->single) p->respond(true, "null");
        else p->respond(true, response == GTK_RESPONSE_YES ? "true" : "false");
        gtk_widget_destroy(GTK_WIDGET(d));
      }),
      pending, [](gpointer data, GClosure*) { delete static_cast<Pending*>(data); }, GConnectFlags(0));
  gtk_widget_show(dialog);
}

// Adds one chooser filter per entry that has an array of extensions. Malformed entries and
// non-string extensions are skipped, not reported.
void add_filters(GtkFileChooser* chooser, const json::Node& args) {
  const json::Node* filters = args.find("filters");
  if (filters == nullptr || !filters->is_array()) return;
  for (const json::Node& entry : filters->items) {
    const json::Node* extensions = entry.find("extensions");
    if (extensions == nullptr || !extensions->is_array()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, text_arg(entry, "name").c_str());
    for (const json::Node& ext : extensions->items) {
      if (!ext.is_string()) continue;
      std::string lower = ext.text, upper = ext.text;
      for (char& c : lower) c = static_cast<char>(g_ascii_tolower(c));
      for (char& c : upper) c = static_cast<char>(g_ascii_toupper(c));
      // Two patterns stand in for ignoring case: "png" adds *.png and *.PNG, but a file named
      // a.Png matches neither.
      gtk_file_filter_add_pattern(filter, ("*." + lower).c_str());
      gtk_file_filter_add_pattern(filter, ("*." + upper).c_str());
    }
    // The chooser takes ownership of the filter, so it is not released here.
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// The chosen paths (one unless the picker allows several).
std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  GSList* names = gtk_file_chooser_get_filenames(chooser);
  for (GSList* it = names; it != nullptr; it = it->next) paths.emplace_back(static_cast<const char*>(it->data));
  // Both the list and its strings belong to the caller; the paths were copied out above.
  g_slist_free_full(names, g_free);
  return paths;
}

// A file or folder picker; `done` receives the chosen paths (none when cancelled).
void pick(GtkWindow* parent, GtkFileChooserAction action, const std::string& title,
          const json::Node& args, std::function<void(std::vector<std::string>)> done) {
  const bool save = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      title.c_str(), parent, action, save ? "_Save" : "_Open", "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  // A save names one file, so a request for several is ignored there.
  const bool multiple = bool_arg(args, "multiple") && !save;
  gtk_file_chooser_set_select_multiple(files, multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
  add_filters(files, args);
  if (const std::string start = text_arg(args, "defaultPath"); !start.empty()) {
    // An existing folder becomes the starting folder. Otherwise a save only suggests the last part
    // of the path, so /a/b.txt offers b.txt, and an open preselects the file.
    if (g_file_test(start.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(files, start.c_str());
    } else if (save) {
      gchar* base = g_path_get_basename(start.c_str());
      gtk_file_chooser_set_current_name(files, base);
      g_free(base);
    } else {
      gtk_file_chooser_set_filename(files, start.c_str());
    }
  }
  using Done = std::function<void(std::vector<std::string>)>;
  // The native chooser is not a widget owned by its parent: the reference from its creation is
  // held until the handler drops it after calling done. Any response but accept passes an empty
  // list, so done also hears of a cancel.
  g_signal_connect_data(
      chooser, "response",
      G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
        (*static_cast<Done*>(data))(response == GTK_RESPONSE_ACCEPT ? chosen_paths(GTK_FILE_CHOOSER(d))
                                                                    : std::vector<std::string>{});
        g_object_unref(d);
      }),
      new Done(std::move(done)), [](gpointer data, GClosure*) { delete static_cast<Done*>(data); },
      GConnectFlags(0));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace

GtkDialogs::GtkDialogs() : main_thread_(std::this_thread::get_id()) {}

void GtkDialogs::message_on_main(const std::string& title, const std::string& text, MessageKind kind,
                                 const std::string& button_label) {
  GtkWidget* dialog = gtk_message_dialog_new(parent_, GTK_DIALOG_MODAL, message_type(kind),
                                             GTK_BUTTONS_NONE, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), button_label.empty() ? "OK" : button_label.c_str(),
                        GTK_RESPONSE_OK);
  // Runs a nested main loop until the user responds, so other main-loop work can still run while
  // the box is open.
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

void GtkDialogs::message(std::string_view title, std::string_view text, MessageKind kind,
                         std::string_view button_label) {
  // Copies give the GTK calls terminated strings, which a view does not promise.
  const std::string t(title), m(text), b(button_label);
  // On the main thread the box is run directly, because waiting below would block the very thread
  // that has to show it.
  if (std::this_thread::get_id() == main_thread_) {
    message_on_main(t, m, kind, b);
    return;
  }
  std::promise<void> closed;
  // Capturing by reference is sound only because this function waits below until the box has
  // closed; the locals outlive their use.
  run_on_main([&] {
    message_on_main(t, m, kind, b);
    closed.set_value();
  });
  closed.get_future().wait();
}

void GtkDialogs::pick_folder(std::string_view title,
                             std::function<void(std::optional<std::string>)> done) {
  // Unlike message, this does not wait, so title and done are moved into the task. The callback
  // later runs on the main thread, with nullopt when nothing was chosen.
  run_on_main([this, title = std::string(title), done = std::move(done)]() mutable {
    pick(parent_, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, title, json::Node{},
         [done = std::move(done)](std::vector<std::string> paths) {
           done(paths.empty() ? std::nullopt : std::optional<std::string>(paths.front()));
         });
  });
}

void answer_page_dialog(GtkDialogs& dialogs, const BridgeCall& call, Responder respond) {
  // The command must begin with the shell prefix, as the cut is made by length without a check.
  const std::string_view op = std::string_view(call.cmd).substr(kShellPrefix.size());
  GtkWindow* parent = dialogs.parent();
  if (op == "dialog.ask" || op == "dialog.confirm" || op == "dialog.message") {
    // Dropping the 7 characters of "dialog." leaves the mode, such as "ask".
    ask(parent, call.args, op.substr(7), std::move(respond));
    return;
  }
  const bool multiple = op == "dialog.open" && bool_arg(call.args, "multiple");
  // Cancel replies null even when several were allowed. Otherwise a single pick replies with one
  // JSON string and a multiple pick with an array, even for one path: ["/a"]. The responder is
  // copied, since the refusal at the end still needs it.
  auto answer = [respond, multiple](std::vector<std::string> paths) {
    if (paths.empty()) {
      respond(true, "null");
      return;
    }
    if (!multiple) {
      respond(true, json::quote(paths.front()));
      return;
    }
    std::string list = "[";
    for (const std::string& path : paths) {
      // The list starts as "[", so a length above 1 means that a path is already in it and a comma
      // is due.
      if (list.size() > 1) list += ',';
      list += json::quote(path);
    }
    respond(true, list + "]");
  };
  if (op == "dialog.open") {
    const bool directory = bool_arg(call.args, "directory");
    pick(parent, directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
         text_arg(call.args, "title", directory ? "Select Folder" : "Open File"), call.args, answer);
    return;
  }
  if (op == "dialog.save") {
    pick(parent, GTK_FILE_CHOOSER_ACTION_SAVE, text_arg(call.args, "title", "Save File"), call.args, answer);
    return;
  }
  respond(false, json::quote(command_not_found_text(call.cmd)));
}

}  // namespace korvath::shell
