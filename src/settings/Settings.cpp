/*
 * Reads and writes the preferences in a key-value store, with two environment variables taking
 * part. The getters for stored values fetch their key afresh, check the kind and range of what
 * they find, and give a default, or no placement, when it is unusable; the stored value is left
 * alone. Only the answer of isDev is kept. configureShared has to run before shared, which
 * otherwise ends the process. Store and environment are held by reference, so they must outlive
 * the instance.
 */
#include "settings/Settings.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "common/Url.hpp"

namespace Corvanta {

namespace {

constexpr const char* keyHotKeyCode = "hotKeyCode";
constexpr const char* keyHotKeyModifiers = "hotKeyModifiers";
constexpr const char* keyAutoHide = "autoHide";
constexpr const char* keyServerURL = "serverURL";
constexpr const char* placementPrefix = "placement.";

// Set once by configureShared and never deleted, so a reference from shared() stays valid until
// the process ends.
Settings* sharedInstance = nullptr;

// Accepts a stored integer or a double without a fraction, as long as it fits 32 unsigned bits: 17
// and 17.0 both give 17, while -1, 17.5 and 4294967296 give nothing. A bool or a text is refused
// too.
std::optional<std::uint32_t> exactUnsigned32(const StoredValue& value) {
    constexpr double limit = std::numeric_limits<std::uint32_t>::max();
    if (const auto* whole = std::get_if<std::int64_t>(&value)) {
        if (*whole >= 0 && *whole <= static_cast<std::int64_t>(limit)) {
            return static_cast<std::uint32_t>(*whole);
        }
        return std::nullopt;
    }
    if (const auto* number = std::get_if<double>(&value)) {
        // The range is tested before the cast, because converting a double outside the target's
        // range is undefined behaviour.
        if (std::isfinite(*number) && std::trunc(*number) == *number && *number >= 0 &&
            *number <= limit) {
            return static_cast<std::uint32_t>(*number);
        }
    }
    return std::nullopt;
}

// A screen without a UUID and named "HDMI-1" gets the key "placement.HDMI-1".
std::string placementKey(const Screen& screen) {
    return placementPrefix + stableID(screen);
}

}  // namespace

Settings::Settings(KeyValueStore& store, const Environment& environment)
    : store(store), environment(environment) {}

Settings& Settings::shared() {
    if (sharedInstance == nullptr) {
        std::fputs("Lumaro: settings used before the store was configured\n", stderr);
        std::abort();
    }
    return *sharedInstance;
}

void Settings::configureShared(KeyValueStore& store, const Environment& environment) {
    static std::once_flag once;
    std::call_once(once, [&] { sharedInstance = new Settings(store, environment); });
}

std::string Settings::defaultServerURL() {
    return LUMARO_SERVER_URL;
}

std::uint32_t Settings::unsignedValue(const std::string& key, std::uint32_t fallback) const {
    const auto stored = store.value(key);
    if (!stored) {
        return fallback;
    }
    return exactUnsigned32(*stored).value_or(fallback);
}

std::uint32_t Settings::hotKeyCode() const {
    return unsignedValue(keyHotKeyCode, defaultHotKeyCode);
}

void Settings::setHotKeyCode(std::uint32_t code) {
    store.setValue(keyHotKeyCode, static_cast<std::int64_t>(code));
}

std::uint32_t Settings::hotKeyModifiers() const {
    return unsignedValue(keyHotKeyModifiers, defaultHotKeyModifiers);
}

void Settings::setHotKeyModifiers(std::uint32_t modifiers) {
    store.setValue(keyHotKeyModifiers, static_cast<std::int64_t>(modifiers));
}

bool Settings::autoHide() const {
    const auto stored = store.value(keyAutoHide);
    if (stored) {
        // Only a stored bool counts; a number such as 0 gives the default, not false.
        if (const auto* flag = std::get_if<bool>(&*stored)) {
            return *flag;
        }
    }
    return defaultAutoHide;
}

void Settings::setAutoHide(bool autoHide) {
    store.setValue(keyAutoHide, autoHide);
}

std::string Settings::serverURL() const {
    if (auto overridden = environment.variable("CV_SERVER")) {
        return trimSlashesAndSpaces(*overridden);
    }
    if (const auto stored = store.value(keyServerURL)) {
        if (const auto* text = std::get_if<std::string>(&*stored)) {
            // A stored text that is no server URL is unusable, like a value of another kind;
            // it stays in the store untouched.
            std::string url = trimSlashesAndSpaces(*text);
            // Judged after trimming, since a leading space would fail the scheme test although the
            // returned text no longer has it.
            if (isServerURL(url)) {
                return url;
            }
        }
    }
    return trimSlashesAndSpaces(defaultServerURL());
}

bool Settings::isServerURL(const std::string& text) {
    // The URL parser lower-cases the scheme and looks past line breaks, so both are judged on
    // the text as written. Line breaks: LF, VT, FF, CR, and NEL, LS and PS in UTF-8.
    const bool webScheme = text.starts_with("http:") || text.starts_with("https:");
    const bool lineBreak = text.find_first_of("\n\v\f\r") != std::string::npos ||
                           text.find("\xC2\x85") != std::string::npos ||
                           text.find("\xE2\x80\xA8") != std::string::npos ||
                           text.find("\xE2\x80\xA9") != std::string::npos;
    if (!webScheme || lineBreak) {
        return false;
    }
    const auto url = Url::parse(text);
    return url && url->host.has_value();
}

void Settings::setServerURL(const std::string& url) {
    store.setValue(keyServerURL, url);
}

bool Settings::isDev() const {
    // call_once makes the first answer hold even when several threads ask at the same time; flag
    // and result are mutable because the method is const.
    std::call_once(devOnce, [this] { dev = environment.variable("CV_DEV").has_value(); });
    return dev;
}

std::optional<Placement> Settings::placement(const Screen& screen) const {
    const auto stored = store.value(placementKey(screen));
    if (!stored) {
        return std::nullopt;
    }
    const auto* data = std::get_if<Bytes>(&*stored);
    if (data == nullptr) {
        return std::nullopt;
    }
    return decodePlacement(*data);
}

void Settings::setPlacement(const Placement& placement, const Screen& screen) {
    if (auto data = encodePlacement(placement)) {
        store.setValue(placementKey(screen), std::move(*data));
    }
}

std::string stableID(const Screen& screen) {
    // An empty UUID counts as missing; otherwise all such displays would share the bare key
    // "placement.".
    if (screen.uuid && !screen.uuid->empty()) {
        return *screen.uuid;
    }
    return screen.localizedName;
}

std::string trimSlashesAndSpaces(const std::string& text) {
    const auto strip = [](char c) { return c == '/' || c == ' '; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && strip(text[begin])) {
        ++begin;
    }
    // Testing against begin stops this loop on text made only of slashes and spaces: for "/ /"
    // begin has already reached 3, so nothing more is taken off and the result is empty.
    while (end > begin && strip(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

}  // namespace Corvanta
