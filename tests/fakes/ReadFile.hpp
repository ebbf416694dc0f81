#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace Corvanta::Fakes {

// The whole of a file as it is on disk; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace Corvanta::Fakes
