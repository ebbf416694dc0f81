#include "hotkey/HotKey.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <utility>

#include "platform/Editing.hpp"
#include "settings/KeyCodes.hpp"

namespace Corvanta {

HotKey::HotKey(HotKeyBackend& backend, Scheduler& scheduler)
    : backend(backend), scheduler(scheduler) {}

HotKey::~HotKey() {
    *self = nullptr;
}

bool HotKey::registerKey(std::uint32_t keyCode, std::uint32_t modifiers) {
    unregister();
    if (!handlerInstalled) {
        // The press is handled first; the action runs in a later turn of the loop, read anew.
        handlerInstalled = backend.installHandler([weak = std::weak_ptr<HotKey*>(self)] {
            auto alive = weak.lock();
            if (!alive || *alive == nullptr) {
                return;
            }
            HotKey* hotKey = *alive;
            hotKey->scheduler.after(0, [weak] {
                auto still = weak.lock();
                if (still && *still != nullptr && (*still)->action) {
                    auto action = (*still)->action;
                    action();
                }
            });
        });
    }
    // Without Control, Alt, Shift or Super the combination is a plain key, which would be taken
    // from every application on the desktop: it is refused like a combination held elsewhere.
    if (!hasModifier(modifiers)) {
        return false;
    }
    // A stored code the table does not hold names no key this desktop has.
    const auto key = evdevCode(keyCode);
    if (!key) {
        return false;
    }
    registered = backend.registerCombination(*key, modifierFlags(modifiers));
    return registered;
}

void HotKey::unregister() {
    if (registered) {
        backend.unregisterCombination();
        registered = false;
    }
}

bool HotKey::hasModifier(std::uint32_t modifiers) {
    return (modifiers & (cmdKey | shiftKey | optionKey | controlKey)) != 0;
}

namespace {

// The stored bit of each modifier key and the flag the desktop's seams name it by.
constexpr std::pair<std::uint32_t, std::uint32_t> modifierBits[] = {
    {modifierSuper, cmdKey},
    {modifierAlt, optionKey},
    {modifierControl, controlKey},
    {modifierShift, shiftKey},
};

}  // namespace

std::uint32_t HotKey::carbonModifiers(std::uint32_t modifierFlags) {
    std::uint32_t bits = 0;
    for (const auto& [flag, bit] : modifierBits) {
        if ((modifierFlags & flag) != 0) {
            bits |= bit;
        }
    }
    return bits;
}

std::uint32_t HotKey::modifierFlags(std::uint32_t storedModifiers) {
    std::uint32_t flags = 0;
    for (const auto& [flag, bit] : modifierBits) {
        if ((storedModifiers & bit) != 0) {
            flags |= flag;
        }
    }
    return flags;
}

std::string HotKey::keyName(std::uint32_t keyCode, const KeyboardLayout& layout) {
    std::string fallback = "#" + std::to_string(keyCode);
    if (keyCode > 0xFFFF) {
        return fallback;
    }
    const auto key = evdevCode(keyCode);
    const std::string text = key ? layout.unmodifiedText(*key) : std::string();
    if (text.empty()) {
        return fallback;
    }
    // The root locale's full case mapping: ß becomes SS, and no language's special rules apply.
    std::string upper;
    icu::UnicodeString::fromUTF8(text).toUpper(icu::Locale::getRoot()).toUTF8String(upper);
    return upper;
}

std::string HotKey::describe(std::uint32_t keyCode, std::uint32_t modifiers,
                             const KeyboardLayout& layout) {
    const std::pair<std::uint32_t, const char*> symbols[] = {
        {controlKey, "\u2303"},
        {optionKey, "\u2325"},
        {shiftKey, "\u21E7"},
        {cmdKey, "\u2318"},
    };
    std::string text;
    for (const auto& [bit, symbol] : symbols) {
        if ((modifiers & bit) != 0) {
            text += symbol;
        }
    }
    return text + keyName(keyCode, layout);
}

std::string HotKey::shownCombination(const HotKeyBackend& backend, std::uint32_t keyCode,
                                     std::uint32_t modifiers, const KeyboardLayout& layout) {
    std::string desktop = backend.desktopDescription();
    return desktop.empty() ? describe(keyCode, modifiers, layout) : desktop;
}

}  // namespace Corvanta
