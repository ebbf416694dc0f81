#pragma once

#include <filesystem>

#include "platform/Environment.hpp"

namespace Corvanta {

// The user's base directories by the XDG rules: the variable when it names an absolute path (a
// relative one is invalid by those rules and ignored), otherwise its default under $HOME. Every
// file the app keeps for its user lives below one of these, so moving them moves all of it.
std::filesystem::path configHome(const Environment& environment);  // settings, autostart entries
std::filesystem::path dataHome(const Environment& environment);    // web data, the user's sounds
std::filesystem::path cacheHome(const Environment& environment);   // web caches

}  // namespace Corvanta
