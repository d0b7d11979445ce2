// The page's alert and confirm as native message dialogs. An alert is shown and the page goes on
// at once; a confirm holds the page's call until the player answers.

#include "shell/gtk/gtk_ui.hpp"

namespace quarn::shell::gtk {

namespace {

GtkWidget* message_dialog(Ui& ui, GtkMessageType type, GtkButtonsType buttons, const char* text) {
  GtkWindow* parent = ui.main_window ? GTK_WINDOW(ui.main_window) : nullptr;
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, type, buttons, "%s", text);
  gtk_window_set_title(GTK_WINDOW(dialog), ui.context.product_name.c_str());
  return dialog;
}

void on_confirm_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* script_dialog = static_cast<WebKitScriptDialog*>(data);
  webkit_script_dialog_confirm_set_confirmed(script_dialog, response == GTK_RESPONSE_OK);
  webkit_script_dialog_close(script_dialog);
  webkit_script_dialog_unref(script_dialog);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto* ui = static_cast<Ui*>(data);
  const char* text = webkit_script_dialog_get_message(dialog);
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT: {
      // Returning without keeping the script dialog completes the page's call right away; the
      // native box stays until the player closes it.
      GtkWidget* box = message_dialog(*ui, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, text);
      g_signal_connect(box, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
      gtk_widget_show(box);
      return TRUE;
    }
    case WEBKIT_SCRIPT_DIALOG_CONFIRM: {
      GtkWidget* box = message_dialog(*ui, GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, text);
      gtk_window_set_modal(GTK_WINDOW(box), TRUE);
      // Kept until the player answers; closing the box counts as declining.
      g_signal_connect(box, "response", G_CALLBACK(on_confirm_response), webkit_script_dialog_ref(dialog));
      gtk_widget_show(box);
      return TRUE;
    }
    default:
      return FALSE;  // prompt and before-unload keep the web view's own dialogs
  }
}

}  // namespace

void install_dialogs(Ui& ui, WebKitWebView* view) {
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), &ui);
}

}  // namespace quarn::shell::gtk
