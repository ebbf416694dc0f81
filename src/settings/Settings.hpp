#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Environment.hpp"
#include "platform/KeyValueStore.hpp"
#include "platform/Screens.hpp"
#include "settings/Placement.hpp"

namespace Corvanta {

// The user's persistent preferences over the per-user store, with environment overrides. Every
// read goes to the store again: nothing is cached here, so a value changed elsewhere shows at once.
class Settings {
  public:
    static constexpr std::uint32_t defaultHotKeyCode = 17;           // the T key
    static constexpr std::uint32_t defaultHotKeyModifiers = 0x0900;  // command + option
    static constexpr bool defaultAutoHide = true;

    Settings(KeyValueStore& store, const Environment& environment);

    // The process-wide instance over the store and environment that main() hands to
    // `configureShared` before anything else runs.
    static Settings& shared();
    static void configureShared(KeyValueStore& store, const Environment& environment);

    // The production server, fixed when the application is built: an https origin without path.
    static std::string defaultServerURL();

    std::uint32_t hotKeyCode() const;
    void setHotKeyCode(std::uint32_t code);
    std::uint32_t hotKeyModifiers() const;
    void setHotKeyModifiers(std::uint32_t modifiers);
    bool autoHide() const;
    void setAutoHide(bool autoHide);
    // CV_SERVER when present (even empty), else the stored text when it is a server URL, else
    // the default; stripped of slashes and spaces at both ends. The write stores the text as
    // given. CV_SERVER is returned whatever it holds; callers check it with isServerURL.
    std::string serverURL() const;
    // An address the overlay page may come from and the browser may be sent to: the scheme is
    // "http" or "https" as written (lower case), a host follows, and there is no line break
    // anywhere, since every address built from it would carry the break along.
    static bool isServerURL(const std::string& text);
    void setServerURL(const std::string& url);
    // Whether CV_DEV is present, whatever its value; decided at the first call and fixed after.
    bool isDev() const;

    std::optional<Placement> placement(const Screen& screen) const;
    // A record JSON cannot carry leaves the stored one as it was.
    void setPlacement(const Placement& placement, const Screen& screen);

  private:
    std::uint32_t unsignedValue(const std::string& key, std::uint32_t fallback) const;

    KeyValueStore& store;
    const Environment& environment;
    mutable std::once_flag devOnce;
    mutable bool dev = false;
};

// A display's identity across runs and reconnections: its hardware UUID, or its name when that
// cannot be read (displays sharing a name then share one record).
std::string stableID(const Screen& screen);

// Strips slashes and spaces (only U+0020) from both ends.
std::string trimSlashesAndSpaces(const std::string& text);

}  // namespace Corvanta
