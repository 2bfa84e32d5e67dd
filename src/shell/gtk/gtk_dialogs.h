// Native dialogs of the window: the back end's blocking message box and folder picker
// (DialogService), and the page's own dialog calls ("shell:dialog.ask", ".confirm",
// ".message", ".open", ".save"), answered asynchronously. GTK work always runs on the
// main thread; the DialogService members may be called from any thread.
#pragma once

#include <gtk/gtk.h>

#include <thread>

#include "host/app_handle.h"
#include "shell/bridge_message.h"

namespace korvath::shell {

class GtkDialogs : public DialogService {
 public:
  // Constructed on the main thread.
  GtkDialogs();
  // Main thread: the window the dialogs belong to.
  void set_parent(GtkWindow* parent) { parent_ = parent; }
  GtkWindow* parent() const { return parent_; }

  void message(std::string_view title, std::string_view text, MessageKind kind,
               std::string_view button_label) override;
  void pick_folder(std::string_view title,
                   std::function<void(std::optional<std::string>)> done) override;

 private:
  void message_on_main(const std::string& title, const std::string& text, MessageKind kind,
                       const std::string& button_label);

  std::thread::id main_thread_;
  GtkWindow* parent_ = nullptr;
};

// Answers one of the page's "shell:dialog.*" calls (main thread); any other "shell:"
// name is refused with the not-found text.
void answer_page_dialog(GtkDialogs& dialogs, const BridgeCall& call, Responder respond);

}  // namespace korvath::shell
