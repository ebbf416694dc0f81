#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/Environment.hpp"
#include "platform/LoginItems.hpp"

namespace Corvanta {

// Starting at login the freedesktop way: an autostart entry for this executable in the user's
// config directory. The entry is on only when the desktop would start this executable from it:
// a regular file of a size ours can have, whose program is this executable, and which neither
// the user nor the desktop has switched off.
class XdgLoginItems : public LoginItems {
  public:
    XdgLoginItems(std::filesystem::path entry, std::filesystem::path executable);

    // $XDG_CONFIG_HOME/autostart/lumaro.desktop.
    static std::filesystem::path standardPath(const Environment& environment);

    LoginItemStatus status() const override;
    std::optional<std::string> registerItem() override;
    std::optional<std::string> unregisterItem() override;

  private:
    std::filesystem::path entry;
    std::filesystem::path executable;
};

// The path as one argument of a desktop entry's Exec line, quoted and escaped where its rules ask.
std::string desktopExecArgument(const std::string& path);

}  // namespace Corvanta
