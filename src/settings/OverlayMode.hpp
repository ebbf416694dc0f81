#pragma once

#include <optional>
#include <string_view>

namespace Corvanta {

// The two layouts of the overlay.
enum class OverlayMode { compact, expanded };

std::string_view rawValue(OverlayMode mode);
// Exact, case-sensitive match of the text form; anything else has no mode.
std::optional<OverlayMode> overlayModeFromRawValue(std::string_view text);

}  // namespace Corvanta
