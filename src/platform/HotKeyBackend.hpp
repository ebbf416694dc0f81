#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Corvanta {

// One key combination taken for the whole desktop, whichever application is in front.
class HotKeyBackend {
  public:
    virtual ~HotKeyBackend() = default;
    // Installs what a press of the registered combination calls, on the main loop and once per
    // press; false when presses cannot be received. Installed once for the life of the process.
    virtual bool installHandler(std::function<void()> pressed) = 0;
    // Takes the combination: a physical key as its Linux evdev code and the modifier keys held
    // with it as `ModifierFlag`s (Control, Alt, Shift, Super). False when the desktop refuses it
    // (another program holds it, or the key does not exist here); nothing is then held.
    virtual bool registerCombination(std::uint32_t evdevCode, std::uint32_t modifiers) = 0;
    // Lets the registered combination go; nothing happens when none is held.
    virtual void unregisterCombination() = 0;

    // The desktop's own name for the combination it holds for us, when it gives one: a desktop
    // that binds shortcuts itself may hold another combination than the one asked for, or name it
    // its own way. Empty when it says nothing, as X11 grabs never do; the app then names the
    // stored combination itself. A new registration empties it until the desktop names the new
    // combination.
    virtual std::string desktopDescription() const { return {}; }
    // Installs what runs, on the main loop, each time `desktopDescription` changes. Installed
    // once for the life of the process; backends whose description never changes ignore it.
    virtual void observeDescription(const std::function<void()>& /*changed*/) {}
};

}  // namespace Corvanta
