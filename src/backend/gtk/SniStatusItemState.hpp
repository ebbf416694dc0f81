#pragma once

#include <gio/gio.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "backend/gtk/CallbackBarrier.hpp"
#include "backend/gtk/DbusMenuExporter.hpp"
#include "backend/gtk/Holders.hpp"
#include "backend/gtk/SniStatusItem.hpp"
#include "backend/gtk/StatusNotifierItemInterface.h"

namespace Corvanta {

// The item's parts of the protocol, shared by its implementation files.
namespace SniNames {
constexpr const char* itemPath = "/StatusNotifierItem";
constexpr const char* menuPath = "/MenuBar";
constexpr const char* menuInterface = "com.canonical.dbusmenu";
constexpr const char* watcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* watcherPath = "/StatusNotifierWatcher";
}  // namespace SniNames

// Everything the item keeps, shared between its files: the answers to the panel in
// SniStatusItem.cpp, the bus connection and the registration in SniStatusItemBus.cpp.
struct SniStatusItem::State : std::enable_shared_from_this<State> {
    explicit State(SystemLog& log) : log(log) {}
    ~State();

    void makeInterface(const Picture& icon);
    void showTitle() const;
    void connect();
    void adopt(GObjectRef<GDBusConnection> connection);
    void probeMenu();
    void registerIfReady();
    void watcherAppeared(const std::string& owner);
    void watcherVanished();
    void observeInteraction() const;
    void reportWatcher(SniStatusItem::WatcherNews news) const;
    void popUpMenu();
    void later(std::function<void()> work) const;

    SystemLog& log;
    std::string busName =
        "org.kde.StatusNotifierItem-" + std::to_string(static_cast<long>(getpid())) + "-1";
    std::string title;
    std::string toolTip;
    std::function<void()> clicked;
    std::function<void()> observer;
    std::function<void(SniStatusItem::WatcherNews)> watcherObserver;
    std::optional<DbusMenuExporter> menu;
    std::optional<Menu> pendingMenu;
    // When the menu last popped up, on the monotonic clock; a pop-up follows the one before it
    // after this many seconds at the earliest.
    std::optional<gint64> lastPopUp;
    static constexpr double popUpInterval = 0.3;
    // The item's interface: its properties as the panel reads them, its requests and its signals.
    GObjectRef<CorvantaStatusNotifierItem> item;

    GObjectRef<GDBusConnection> bus;
    guint ownerId = 0;
    guint watchId = 0;
    guint filterId = 0;
    bool nameOwned = false;
    bool menuAnswered = false;
    // Questions to the menu left before the item registers all the same rather than never showing.
    int menuProbesLeft = 200;
    // The watcher's current owner, and the owner the item last registered with; a new owner
    // gets a new registration.
    std::string watcherOwner;
    std::string registeredWith;
    // Set while no watcher is known to be there and the log has said so, so an absence is
    // reported once rather than at every look.
    bool absenceLogged = false;
};

using WeakSniState = std::weak_ptr<SniStatusItem::State>;

inline void deleteWeakSniState(gpointer data) {
    delete static_cast<WeakSniState*>(data);
}

// Runs `work` on the item's state from a C callback whose data is a WeakSniState, unless the item
// is gone; nothing it throws leaves the callback.
template <typename Work>
void withSniState(gpointer data, const char* callback, Work&& work) {
    guardCallback(callback, [&] {
        if (auto alive = static_cast<WeakSniState*>(data)->lock()) {
            work(*alive);
        }
    });
}

}  // namespace Corvanta
