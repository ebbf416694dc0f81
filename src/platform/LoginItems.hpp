#pragma once

#include <optional>
#include <string>

namespace Corvanta {

enum class LoginItemStatus { notRegistered, enabled };

// Whether the desktop starts the application when the user logs in.
class LoginItems {
  public:
    virtual ~LoginItems() = default;
    virtual LoginItemStatus status() const = 0;
    // Each returns nothing on success, or the system's description of why it failed.
    virtual std::optional<std::string> registerItem() = 0;
    virtual std::optional<std::string> unregisterItem() = 0;
};

}  // namespace Corvanta
