#pragma once

#include <gtk/gtk.h>
#include <libdbusmenu-glib/server.h>

#include <string>

#include "platform/Menu.hpp"
#include "platform/gtk/Holders.hpp"

namespace Corvanta {

// The status item's menu in both forms a panel may want: published on the session bus for panels
// that draw the menu themselves, and as a pop-up menu of our own for panels that only ask the item
// to show its menu. Both are made from the same description, so they never disagree.
class DbusMenuExporter {
  public:
    // Publishes an empty menu at `objectPath` until the first setMenu.
    explicit DbusMenuExporter(const char* objectPath);
    ~DbusMenuExporter();
    DbusMenuExporter(const DbusMenuExporter&) = delete;
    DbusMenuExporter& operator=(const DbusMenuExporter&) = delete;

    // Replaces every published item. Items keep their position as their id (the first is 1), so
    // a panel that remembers an id from an earlier layout still names the same entry.
    void setMenu(const Menu& menu);

    // Shows the menu as a pop-up at the pointer, replacing one that is still open.
    void popUp();

  private:
    void dropPopUp();

    GObjectRef<DbusmenuServer> server;
    Menu menu;
    // The pop-up last shown, kept until the next one or the exporter's end; GTK's own list of
    // windows holds it while it is open.
    GtkWidget* shownPopUp = nullptr;
};

// The key names the published menu gives a key equivalent ("r" → "r", "," → "comma"); empty
// for text that names no key.
std::string keyNameFor(const std::string& keyEquivalent);

}  // namespace Corvanta
