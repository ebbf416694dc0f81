#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Editing.hpp"

namespace Corvanta {

// Whether an entry shows a checkmark: `none` for entries that are not toggles at all.
enum class MenuState { none, off, on };

// One entry of a menu, the single description from which the backend makes menu items of every
// kind (the panel's menu, a pop-up menu) and the key equivalents that trigger them.
struct MenuEntry {
    std::string title;
    // What choosing the entry does. Editing entries name a standard editing action instead,
    // which goes to whatever has the keyboard focus.
    std::function<void()> action;
    std::optional<EditingAction> editingAction;
    // The key typed together with the primary modifier (Control), as its unmodified text: "r",
    // ",". Empty for none.
    std::string keyEquivalent;
    // Extra modifiers besides the primary one (only Shift is ever used).
    std::uint32_t extraModifiers = 0;
    MenuState state = MenuState::none;
    bool isSeparator = false;

    static MenuEntry separator();
    // True when `press` is this entry's key equivalent: the primary modifier down, Shift exactly
    // as the entry asks, every other modifier up (Num Lock aside), and the key's unmodified text
    // equal to the key equivalent in either case.
    bool matches(const KeyEvent& press) const;
};

struct Menu {
    std::string title;
    std::vector<MenuEntry> entries;

    // The first entry whose key equivalent `press` is; none for other presses.
    const MenuEntry* entryFor(const KeyEvent& press) const;
};

}  // namespace Corvanta
