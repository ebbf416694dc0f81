#pragma once

#include <optional>
#include <string>

namespace Corvanta {

// The parts of an absolute URL the application looks at. Only absolute URLs (with a scheme) parse.
struct Url {
    std::string scheme;  // lower case
    std::optional<std::string> host;
    std::string path;

    static std::optional<Url> parse(const std::string& text);
};

}  // namespace Corvanta
