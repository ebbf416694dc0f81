/*
 * Puts the process's real environment behind the Environment interface, without state of its own.
 */
#pragma once

#include "platform/Environment.hpp"

namespace Corvanta {

class ProcessEnvironment : public Environment {
  public:
    std::optional<std::string> variable(const std::string& name) const override;
};

}  // namespace Corvanta
