#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Editing.hpp"

namespace Corvanta {

// One entry of the application's main menu; a separator has no action.
struct MenuEntry {
    std::string title;
    std::optional<EditingAction> action;
    std::string keyEquivalent;
    // Extra modifiers besides the primary one (only Shift is ever used).
    std::uint32_t extraModifiers = 0;
    bool isSeparator = false;
};

struct MainMenu {
    std::string title;
    std::vector<MenuEntry> entries;

    // The entry a key press triggers: the primary modifier down, Shift exactly as the entry asks,
    // every other modifier up (Num Lock aside), and the key's unmodified text equal to the entry's
    // key equivalent in either case.
    std::optional<EditingAction> actionFor(const KeyEvent& press) const;
};

// An opaque token that keeps a process activity alive while it is held.
using ActivityToken = std::shared_ptr<const void>;

// The process-level services of the desktop application.
class Application {
  public:
    virtual ~Application() = default;
    // Asks the system to keep the process working in the background for `reason`.
    virtual ActivityToken beginActivity(std::uint64_t options, const std::string& reason) = 0;
    // Installs the menu whose key equivalents every window of the application honours.
    virtual void setMainMenu(const MainMenu& menu) = 0;
};

}  // namespace Corvanta
