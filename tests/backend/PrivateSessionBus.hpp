#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

namespace Corvanta::Fakes {

// A dbus-daemon of its own for one test, set as the session bus of the process.
class PrivateSessionBus {
  public:
    PrivateSessionBus() : bus(g_test_dbus_new(G_TEST_DBUS_NONE)) { g_test_dbus_up(bus); }
    ~PrivateSessionBus() {
        g_test_dbus_down(bus);
        g_object_unref(bus);
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    std::string address() const { return g_test_dbus_get_bus_address(bus); }
    // Ends the daemon the way a crash would: its clients are cut off, nobody is warned first.
    void stop() { g_test_dbus_stop(bus); }

  private:
    GTestDBus* bus;
};

// Runs the default main loop until `done` holds or `seconds` have passed.
inline bool spinUntil(const std::function<bool()>& done, double seconds = 5) {
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6);
    while (!done()) {
        if (g_get_monotonic_time() > deadline) {
            return false;
        }
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return true;
}

inline void spinFor(double seconds) {
    spinUntil([] { return false; }, seconds);
}

}  // namespace Corvanta::Fakes
