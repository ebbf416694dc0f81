#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Corvanta {

// The keyboard layout the user types with now.
class KeyboardLayout {
  public:
    virtual ~KeyboardLayout() = default;
    // The text the physical key (a Linux evdev code) types without modifiers, in UTF-8; empty
    // when it types nothing or the key is unknown.
    virtual std::string unmodifiedText(std::uint32_t evdevCode) const = 0;
    // Runs `changed` on the main loop after the user switched to another layout or the layouts
    // themselves changed, so texts that name keys can be made again.
    virtual void observeChanges(std::function<void()> changed) = 0;
};

}  // namespace Corvanta
