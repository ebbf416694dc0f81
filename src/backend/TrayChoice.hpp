#pragma once

namespace Corvanta {

// Where the status item shows: in a panel that hosts StatusNotifierItems, as an icon docked in a
// system tray that speaks only XEmbed, or nowhere while the desktop offers neither.
enum class TrayPresentation { none, statusNotifier, xembed };

// Chooses between the two kinds of tray from what the session offers, one at a time: the
// StatusNotifierItem wherever a watcher takes it, since it carries the label and the panel's own
// menu; the XEmbed icon only where no watcher does. Each report returns the choice that holds
// after it. Until the bus has said whether a watcher runs, nothing shows, so a desktop with both
// never sees the icon flash up before the item takes its place.
class TrayChoice {
  public:
    TrayPresentation current() const;

    // A watcher took its name on the bus (again, or a new one).
    TrayPresentation watcherAppeared();
    // The watcher's name has no owner, or the bus cannot be reached at all.
    TrayPresentation watcherVanished();
    // The watcher there now refused the item's registration; a later watcher is asked anew.
    TrayPresentation registrationRefused();
    // The tray's selection got an owner, or lost it.
    TrayPresentation trayAppeared();
    TrayPresentation trayVanished();

  private:
    enum class Watcher { unknown, present, refused, absent };
    Watcher watcher = Watcher::unknown;
    bool tray = false;
};

}  // namespace Corvanta
