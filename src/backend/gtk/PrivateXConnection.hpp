#pragma once

#include <X11/Xlib.h>
#include <glib.h>

#include <functional>
#include <memory>

#include "backend/gtk/Holders.hpp"

namespace Corvanta {

// A connection of our own to the X server GDK draws on, for requests and events GDK must not see
// or be disturbed by (raw input, root window properties, key grabs). Its errors never reach the
// toolkit's handler, which would end the process, and its events are read on the main loop.
class PrivateXConnection {
  public:
    // No connection when GDK is not on X11 or the server refuses another client.
    static std::unique_ptr<PrivateXConnection> open();
    ~PrivateXConnection();

    PrivateXConnection(const PrivateXConnection&) = delete;
    PrivateXConnection& operator=(const PrivateXConnection&) = delete;

    Display* display() const { return connection.get(); }
    Window root() const { return DefaultRootWindow(connection.get()); }

    // Runs the requests with the connection's errors trapped, and waits for the server to have
    // handled them all, since an error arrives only after its request. The first error's code, or
    // Success when there was none.
    template <typename Requests>
    int withErrorsTrapped(Requests&& requests) {
        beginTrap();
        std::forward<Requests>(requests)();
        return endTrap();
    }

    // Hands every event that arrives to the handler, from the main loop. The connection can hold
    // queued events without its socket becoming readable again, so each wake-up reads until the
    // queue is empty.
    void watch(std::function<void(XEvent&)> handler);

  private:
    explicit PrivateXConnection(Display* display);
    void beginTrap();
    int endTrap();
    void drain();

    XConnection connection;
    std::function<void(XEvent&)> eventHandler;
    guint watchSource = 0;
    XErrorHandler previousHandler = nullptr;
};

}  // namespace Corvanta
