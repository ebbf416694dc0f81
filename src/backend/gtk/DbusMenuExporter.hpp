#pragma once

#include <gtk/gtk.h>
#include <libdbusmenu-glib/server.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backend/gtk/Holders.hpp"
#include "platform/Menu.hpp"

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

    // Publishes `menu`. A menu of the same shape as the published one (as many entries, the
    // separators in the same places) changes the published items in place: they keep their ids
    // (their positions, the first is 1), and panels are sent exactly the properties that changed.
    // Panels that keep items by id and re-read only the layout on a new one would otherwise show
    // the old texts and checkmarks. A menu of another shape gets new items with ids never used
    // before, for the same reason.
    void setMenu(const Menu& menu);

    // Shows the menu as a pop-up at the pointer, replacing one that is still open.
    void popUp();
    // Whether a pop-up is on the screen now.
    bool poppedUp() const;

  private:
    using Action = std::function<void()>;
    // One published item and the action its choice runs, which a later menu may replace.
    struct Published {
        GObjectRef<DbusmenuMenuitem> item;
        std::shared_ptr<Action> action;
        bool isSeparator = false;
    };

    bool hasShapeOf(const Menu& menu) const;
    void republish(const Menu& menu);
    void dropPopUp();

    GObjectRef<DbusmenuServer> server;
    GObjectRef<DbusmenuMenuitem> root;
    std::vector<Published> published;
    int nextId = 1;
    Menu menu;
    // The pop-up last shown, kept until the next one or the exporter's end; GTK's own list of
    // windows holds it while it is open.
    GtkWidget* shownPopUp = nullptr;
};

// The key names the published menu gives a key equivalent ("r" → "r", "," → "comma"); empty
// for text that names no key.
std::string keyNameFor(const std::string& keyEquivalent);

// A title as the published menu's label: panels read an underscore there as the mark of the
// access key that follows it, so each is doubled to show as itself.
std::string publishedLabel(const std::string& title);

}  // namespace Corvanta
