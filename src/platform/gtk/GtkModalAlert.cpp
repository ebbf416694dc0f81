/*
 * Shows a warning above other windows and returns once it has been answered or closed.
 */
#include "platform/gtk/GtkModalAlert.hpp"

#include <gtk/gtk.h>

namespace Corvanta {

void GtkModalAlert::runModal(const std::string& message, const std::string& informativeText) {
    // The texts go in as arguments to "%s", so a percent sign in them is shown literally.
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                               GTK_BUTTONS_OK, "%s", message.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             informativeText.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), "Lumaro");
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_run(GTK_DIALOG(dialog));
    // gtk_dialog_run leaves the dialog in existence after a button press, so it is destroyed here.
    gtk_widget_destroy(dialog);
}

}  // namespace Corvanta
