#pragma once

#include <optional>
#include <string>

namespace Corvanta {

class Environment {
  public:
    virtual ~Environment() = default;
    // The variable's value, empty when set to nothing; no value when it is not set at all.
    virtual std::optional<std::string> variable(const std::string& name) const = 0;
};

}  // namespace Corvanta
