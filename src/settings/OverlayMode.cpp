/*
 * Converts the overlay's mode and edge to the lower-case words kept in placement records, and
 * back. The two directions must agree on each spelling, or records already stored would no longer
 * decode.
 */
#include "settings/OverlayMode.hpp"

#include "settings/Edge.hpp"

namespace Corvanta {

std::string_view rawValue(OverlayMode mode) {
    return mode == OverlayMode::compact ? "compact" : "expanded";
}

std::optional<OverlayMode> overlayModeFromRawValue(std::string_view text) {
    if (text == "compact") {
        return OverlayMode::compact;
    }
    if (text == "expanded") {
        return OverlayMode::expanded;
    }
    return std::nullopt;
}

std::string_view rawValue(Edge edge) {
    return edge == Edge::left ? "left" : "right";
}

std::optional<Edge> edgeFromRawValue(std::string_view text) {
    if (text == "left") {
        return Edge::left;
    }
    if (text == "right") {
        return Edge::right;
    }
    return std::nullopt;
}

}  // namespace Corvanta
