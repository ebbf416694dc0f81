#pragma once

#include <cstdint>
#include <functional>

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
};

}  // namespace Corvanta
