/*
 * Answers variable lookups from a map the test fills, not from the process environment; unlisted
 * names read as unset, empty values as set.
 */
#pragma once

#include <map>

#include "platform/Environment.hpp"

namespace Corvanta::Fakes {

class FakeEnvironment : public Environment {
  public:
    std::optional<std::string> variable(const std::string& name) const override {
        const auto found = variables.find(name);
        if (found == variables.end()) {
            return std::nullopt;
        }
        return found->second;
    }

    std::map<std::string, std::string> variables;
};

}  // namespace Corvanta::Fakes
