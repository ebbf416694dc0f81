/*
 * Puts up a warning dialog and returns without waiting for the answer; the callback given to show
 * travels on the heap with the response signal, and onResponse runs it once the dialog is
 * destroyed.
 */
#include "backend/gtk/GtkModalAlert.hpp"

#include <gtk/gtk.h>

#include "backend/gtk/CallbackBarrier.hpp"

namespace Corvanta {

namespace {

using Dismissed = std::function<void()>;

// GLib calls this when the handler's closure is finalized, so the callback is freed even if the
// dialog goes unanswered.
void deleteDismissed(gpointer data, GClosure*) {
    delete static_cast<Dismissed*>(data);
}

// The OK button, Escape and the window's close button all end here, once.
void onResponse(GtkDialog* dialog, gint, gpointer data) {
    // Destroyed first: the callback may well show the next alert.
    const Dismissed dismissed = std::move(*static_cast<Dismissed*>(data));
    gtk_widget_destroy(GTK_WIDGET(dialog));
    guardCallback("melding gesloten", [&dismissed] {
        if (dismissed) {
            dismissed();
        }
    });
}

}  // namespace

void GtkModalAlert::show(const std::string& message, const std::string& informativeText,
                         std::function<void()> dismissed) {
    // Passed through "%s", a message such as "50% full" is shown literally instead of being parsed
    // as a format.
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                               GTK_BUTTONS_OK, "%s", message.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             informativeText.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), "Lumaro");
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    // The closure owns the heap copy from here on; an empty callback is allowed, since onResponse
    // tests it.
    g_signal_connect_data(dialog, "response", G_CALLBACK(onResponse),
                          new Dismissed(std::move(dismissed)), deleteDismissed, GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace Corvanta
