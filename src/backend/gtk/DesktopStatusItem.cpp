/*
 * Feeds watcher and tray events to one decision object, whose answer docks or undocks the XEmbed
 * icon. Titles and tool tips go to both trays, but the click callback and the menu go to
 * statusNotifier alone: the docked icon's clicks and menu requests are forwarded there. The
 * handlers capture this, so the object must keep its address while they can run.
 */
#include "backend/gtk/DesktopStatusItem.hpp"

namespace Corvanta {

DesktopStatusItem::DesktopStatusItem(SystemLog& log)
    : statusNotifier(log),
      xembed(log, XembedTrayIcon::Handlers{
                      [this] {
                          // Looked up on each call, so an observer set after construction still
                          // counts; until then it is empty, and calling it would throw.
                          if (observer) {
                              observer();
                          }
                      },
                      [this] { statusNotifier.activate(); },
                      [this] { statusNotifier.contextMenu(); },
                      [this](bool there) {
                          present(there ? choice.trayAppeared() : choice.trayVanished());
                      },
                  }) {
    statusNotifier.setWatcherObserver([this](SniStatusItem::WatcherNews news) {
        switch (news) {
            case SniStatusItem::WatcherNews::appeared:
                present(choice.watcherAppeared());
                break;
            case SniStatusItem::WatcherNews::vanished:
                present(choice.watcherVanished());
                break;
            case SniStatusItem::WatcherNews::refused:
                present(choice.registrationRefused());
                break;
        }
    });
}

void DesktopStatusItem::create(const std::string& title, const std::string& toolTip,
                               const Picture& icon, std::function<void()> clicked) {
    this->title = title;
    this->toolTip = toolTip;
    xembed.setPicture(icon);
    // iconToolTip reads both members, so they are stored first. Picture and text are in place
    // before watchTray, as a tray that appears may dock the icon.
    xembed.setToolTip(iconToolTip());
    statusNotifier.create(title, toolTip, icon, std::move(clicked));
    xembed.watchTray();
}

void DesktopStatusItem::setTitle(const std::string& title) {
    this->title = title;
    statusNotifier.setTitle(title);
    xembed.setToolTip(iconToolTip());
}

void DesktopStatusItem::setMenu(const Menu& menu) {
    statusNotifier.setMenu(menu);
}

void DesktopStatusItem::setInteractionObserver(std::function<void()> observer) {
    // Copied before the parameter is moved from below.
    this->observer = observer;
    statusNotifier.setInteractionObserver(std::move(observer));
}

void DesktopStatusItem::present(TrayPresentation presentation) {
    // A panel with a watcher shows the item by itself once it is registered; only the tray icon
    // is put up and taken down here.
    if (presentation == TrayPresentation::xembed) {
        xembed.dock();
    } else {
        xembed.undock();
    }
}

std::string DesktopStatusItem::iconToolTip() const {
    // The ticker, as the panels that show no label have it in their tool tip, and the hint
    // below it.
    const auto start = title.find_first_not_of(' ');
    // Leading spaces go, trailing ones stay: "  42" with the tool tip "Open" gives "42", a line
    // break and "Open"; a title of only spaces gives just "Open".
    const std::string ticker = start == std::string::npos ? "" : title.substr(start);
    if (ticker.empty()) {
        return toolTip;
    }
    return toolTip.empty() ? ticker : ticker + "\n" + toolTip;
}

}  // namespace Corvanta
