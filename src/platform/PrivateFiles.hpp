#pragma once

#include <string>
#include <string_view>

namespace Corvanta {

// Files the app writes for its user alone, such as diagnostics that hold the server URL.
class PrivateFiles {
  public:
    virtual ~PrivateFiles() = default;
    // Puts `bytes` at `path` in one step, readable by the user alone. Whatever was at `path`
    // (someone else's file, a link) is replaced, never written into or through. False when the
    // file could not be written; the old one, if any, is then untouched.
    virtual bool replace(const std::string& path, std::string_view bytes) = 0;
};

}  // namespace Corvanta
