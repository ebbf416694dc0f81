#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Clock.hpp"
#include "platform/HotKeyBackend.hpp"
#include "platform/KeyboardLayout.hpp"
#include "settings/KeyCodes.hpp"

namespace Corvanta {

// The one system-wide combination that opens and closes the overlay from any application.
class HotKey {
  public:
    HotKey(HotKeyBackend& backend, Scheduler& scheduler);
    // Releases only the action: the combination stays registered and the handler installed,
    // as the owner keeps its hot key for the life of the process.
    ~HotKey();

    // What a press does; read at each press, so a new action needs no new registration.
    std::function<void()> action;

    // Drops the previous combination, then registers this one; true on success. A combination
    // without one of the four modifiers is never registered. After a failure no combination of
    // ours is active, not even the previous one.
    bool registerKey(std::uint32_t keyCode, std::uint32_t modifiers);
    void unregister();

    // The stored modifier bits of a key press's modifiers: Control, Alt, Shift and Super; every
    // other modifier (Caps Lock, Num Lock, …) is dropped.
    static std::uint32_t carbonModifiers(std::uint32_t modifierFlags);
    // The other way: stored bits as the `ModifierFlag`s the desktop's seams take.
    static std::uint32_t modifierFlags(std::uint32_t storedModifiers);
    // Whether stored modifier bits hold Control, Alt, Shift or Super; other bits do not count.
    static bool hasModifier(std::uint32_t modifiers);
    // A combination as symbols, "⌃⌥⇧⌘" in that order for the bits that are set, then the key.
    static std::string describe(std::uint32_t keyCode, std::uint32_t modifiers,
                                const KeyboardLayout& layout);
    // The combination as the user reads it in the menu and the preferences: the desktop's own
    // name for it when the backend reports one, otherwise `describe` of the stored combination.
    static std::string shownCombination(const HotKeyBackend& backend, std::uint32_t keyCode,
                                        std::uint32_t modifiers, const KeyboardLayout& layout);
    // What the key types without modifiers on the current layout, upper-cased ("ß" gives "SS");
    // "#" and the decimal code for keys that type nothing and for codes beyond 16 bits.
    static std::string keyName(std::uint32_t keyCode, const KeyboardLayout& layout);

  private:
    HotKeyBackend& backend;
    Scheduler& scheduler;
    bool registered = false;
    bool handlerInstalled = false;
    // The handler reaches the hot key through this, never owning it: once the hot key is gone
    // a press does nothing.
    std::shared_ptr<HotKey*> self = std::make_shared<HotKey*>(this);
};

}  // namespace Corvanta
