#pragma once

#include <optional>
#include <string_view>

namespace Corvanta {

// A vertical screen edge the overlay can be tucked against.
enum class Edge { left, right };

std::string_view rawValue(Edge edge);
// Exact, case-sensitive match of the text form; anything else has no edge.
std::optional<Edge> edgeFromRawValue(std::string_view text);

}  // namespace Corvanta
