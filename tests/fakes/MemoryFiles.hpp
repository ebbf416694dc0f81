#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/PrivateFiles.hpp"

namespace Corvanta::Fakes {

// Private files kept in memory: what was last put at each path.
struct MemoryFiles : PrivateFiles {
    std::map<std::string, std::string> contents;
    bool failing = false;

    bool replace(const std::string& path, std::string_view bytes) override {
        if (failing) {
            return false;
        }
        contents[path] = std::string(bytes);
        return true;
    }
};

}  // namespace Corvanta::Fakes
