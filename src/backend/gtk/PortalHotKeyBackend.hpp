#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/HotKeyBackend.hpp"
#include "platform/SystemLog.hpp"

namespace Corvanta {

// The combination through the desktop's shortcut service (org.freedesktop.portal.GlobalShortcuts
// on the session bus), for Wayland sessions, where our X11 grabs see only keys typed into X11
// windows. Each registration is a session of its own with one shortcut, bound with the stored
// combination as the preferred trigger; the desktop may confirm it, let the user pick another,
// or refuse. Its Activated signal is the press. When the service is missing or refuses, the
// combination goes to `fallback` (the X11 grab) instead, with one line in the log.
//
// Requests are answered through Request objects: the reply to each call only names the request,
// and its Response signal carries the outcome. The Response is watched on the path the service
// is bound to use before the call goes out, so it cannot come before anyone listens. Signals are
// taken only from the connection that owns the service's name: any other peer on the bus could
// otherwise send a press.
class PortalHotKeyBackend : public HotKeyBackend {
  public:
    // The keysym name of a key (an evdev code) in the keyboard's first layout without modifiers
    // ("t", "F5", "space"); empty when the key has none.
    using KeysymNames = std::function<std::string(std::uint32_t evdevCode)>;
    static std::string layoutKeysymName(std::uint32_t evdevCode);

    PortalHotKeyBackend(SystemLog& log, HotKeyBackend& fallback,
                        KeysymNames names = &layoutKeysymName);
    ~PortalHotKeyBackend() override;

    PortalHotKeyBackend(const PortalHotKeyBackend&) = delete;
    PortalHotKeyBackend& operator=(const PortalHotKeyBackend&) = delete;

    bool installHandler(std::function<void()> pressed) override;
    // True once the binding has been asked for: the outcome comes later, and a refusal moves the
    // combination to the fallback. False only when the fallback, reached at once because there
    // is no session bus, refuses it.
    bool registerCombination(std::uint32_t evdevCode, std::uint32_t modifiers) override;
    void unregisterCombination() override;
    // The trigger_description the service gave for the bound shortcut.
    std::string desktopDescription() const override;
    void observeDescription(const std::function<void()>& changed) override;

    static constexpr const char* busName = "org.freedesktop.portal.Desktop";
    static constexpr const char* objectPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* interfaceName = "org.freedesktop.portal.GlobalShortcuts";

    struct State;

  private:
    std::shared_ptr<State> state;
};

}  // namespace Corvanta
