#include "backend/gtk/XdgDirectories.hpp"

namespace Corvanta {

namespace {

std::filesystem::path baseDirectory(const Environment& environment, const char* variable,
                                    const std::filesystem::path& underHome) {
    if (auto value = environment.variable(variable);
        value && !value->empty() && (*value)[0] == '/') {
        return *value;
    }
    // Without a home there is no good place; the root keeps the path absolute, and writes there
    // fail rather than land in whatever the working directory is.
    const auto home = environment.variable("HOME");
    return std::filesystem::path(home && !home->empty() ? *home : "/") / underHome;
}

}  // namespace

std::filesystem::path configHome(const Environment& environment) {
    return baseDirectory(environment, "XDG_CONFIG_HOME", ".config");
}

std::filesystem::path dataHome(const Environment& environment) {
    return baseDirectory(environment, "XDG_DATA_HOME", std::filesystem::path(".local") / "share");
}

std::filesystem::path cacheHome(const Environment& environment) {
    return baseDirectory(environment, "XDG_CACHE_HOME", ".cache");
}

}  // namespace Corvanta
