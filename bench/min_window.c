/* The smallest window that shows a local page: GTK 3, one WebKitGTK view, nothing else. The
 * page start benchmark (bench/page_start.sh) runs it beside the launcher. When the page has
 * drawn its first frame it posts on the "shown" channel, and this program writes
 * "page shown <CLOCK_MONOTONIC microseconds>" to stderr, the same line and the same kind of
 * event as the launcher's start report. Runs until its window is closed or SIGTERM/SIGINT.
 *
 *   min_window file:///abs/path/min_page.html
 */

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <webkit2/webkit2.h>

static gboolean reported = FALSE;

static void on_shown(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer data) {
  (void)manager;
  (void)result;
  (void)data;
  if (reported) return;
  reported = TRUE;
  fprintf(stderr, "page shown %lld\n", (long long)g_get_monotonic_time());
  fflush(stderr);
}

static gboolean on_terminate(gpointer window) {
  gtk_widget_destroy(GTK_WIDGET(window));
  return G_SOURCE_REMOVE;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <page uri>\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Minimal window");
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 760);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "shown");
  g_signal_connect(content, "script-message-received::shown", G_CALLBACK(on_shown), NULL);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  g_object_unref(content);

  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  g_unix_signal_add(SIGTERM, on_terminate, window);
  g_unix_signal_add(SIGINT, on_terminate, window);

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
