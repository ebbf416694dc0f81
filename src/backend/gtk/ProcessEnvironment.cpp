/*
 * Answers each lookup afresh from getenv, caching nothing.
 */
#include "backend/gtk/ProcessEnvironment.hpp"

#include <cstdlib>

namespace Corvanta {

std::optional<std::string> ProcessEnvironment::variable(const std::string& name) const {
    const char* value = std::getenv(name.c_str());
    // Only an unset variable gives nullopt; one set to nothing gives an empty string.
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

}  // namespace Corvanta
