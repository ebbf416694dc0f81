#pragma once

#include <optional>

#include "platform/Geometry.hpp"
#include "platform/KeyValueStore.hpp"
#include "settings/Edge.hpp"
#include "settings/OverlayMode.hpp"

namespace Corvanta {

// What the overlay remembers about one display: its size in each mode and the mode it was in.
struct Placement {
    Size compactSize;
    Size expandedSize;
    Point origin;
    OverlayMode mode = OverlayMode::compact;
    std::optional<Edge> tucked;

    bool operator==(const Placement&) const = default;
};

// The stored JSON form: {"compactSize":[w,h],"expandedSize":[w,h],"origin":[x,y],"mode":"…"}
// plus "tucked" when there is an edge. Decoding rejects the whole record on any fault; encoding
// gives nothing for sizes or coordinates that JSON cannot carry (NaN, infinity).
std::optional<Placement> decodePlacement(const Bytes& data);
std::optional<Bytes> encodePlacement(const Placement& placement);

}  // namespace Corvanta
