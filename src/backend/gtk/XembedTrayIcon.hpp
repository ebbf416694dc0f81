#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/Canvas.hpp"
#include "platform/SystemLog.hpp"

namespace Corvanta {

// The status item's glyph as an icon docked in a system tray that speaks the XEmbed tray
// protocol (trays without StatusNotifierItems: trayer, i3bar, older panels). It follows the
// screen's tray selection as trays come and go, draws the glyph at the size the tray gives it
// with the tray's visual, and reports its clicks. Docking is asked for: the icon shows only
// between dock() and undock(), and only while a tray is there.
class XembedTrayIcon {
  public:
    struct Handlers {
        // Any press of a button on the icon, as it happens.
        std::function<void()> pressed;
        // A primary (or middle) click on the icon, on the button's release over it.
        std::function<void()> clicked;
        // A secondary click, on the button's release over it.
        std::function<void()> menuRequested;
        // The screen's tray came (true) or went (false).
        std::function<void(bool present)> trayChanged;
    };

    XembedTrayIcon(SystemLog& log, Handlers handlers);
    ~XembedTrayIcon();
    XembedTrayIcon(const XembedTrayIcon&) = delete;
    XembedTrayIcon& operator=(const XembedTrayIcon&) = delete;

    void setPicture(const Picture& picture);
    void setToolTip(const std::string& text);

    // Starts following the tray's selection; trayChanged reports whether a tray is there now,
    // then every change.
    void watchTray();
    // Shows the icon in the tray, now or as soon as one appears.
    void dock();
    // Takes the icon out of the tray.
    void undock();

    struct Connection;

  private:
    std::unique_ptr<Connection> connection;
};

}  // namespace Corvanta
