#pragma once

#include <functional>
#include <string>

#include "backend/TrayChoice.hpp"
#include "backend/gtk/SniStatusItem.hpp"
#include "backend/gtk/XembedTrayIcon.hpp"
#include "platform/StatusItem.hpp"
#include "platform/SystemLog.hpp"

namespace Corvanta {

// The status item in whichever tray the desktop has: a StatusNotifierItem where a panel's watcher
// takes one, otherwise an icon docked in the screen's XEmbed system tray, never both. It moves
// between them as watchers and trays come and go. Both show the same glyph and ticker, and
// their clicks and menu do the same.
class DesktopStatusItem : public StatusItem {
  public:
    explicit DesktopStatusItem(SystemLog& log);

    void create(const std::string& title, const std::string& toolTip, const Picture& icon,
                std::function<void()> clicked) override;
    void setTitle(const std::string& title) override;
    void setMenu(const Menu& menu) override;

    // Runs on the main loop whenever the user works the item in either tray: a press or click
    // on the icon, the panel's requests, the menu.
    void setInteractionObserver(std::function<void()> observer);

  private:
    void present(TrayPresentation presentation);
    std::string iconToolTip() const;

    SniStatusItem statusNotifier;
    TrayChoice choice;
    std::function<void()> observer;
    std::string title;
    std::string toolTip;
    // Last: its handlers reach the members above, and it ends first.
    XembedTrayIcon xembed;
};

}  // namespace Corvanta
