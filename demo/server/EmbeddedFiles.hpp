#pragma once

#include <optional>
#include <string_view>

namespace Corvanta {

// The demo pages, compiled into the server at build time. Names are relative to demo/page,
// for example "overlay.html" or "static/overlay.js"; an unknown name has no file.
std::optional<std::string_view> embeddedFile(std::string_view name);

}  // namespace Corvanta
