/*
 * Turns one display's placement into JSON bytes and back. Decoding is all or nothing: both sizes,
 * the origin and the mode must be present and well formed before a Placement is built, so a caller
 * gets a complete record or none. Encoding checks its numbers first and then writes the member
 * names that decoding looks up, so a name has to change in both places at once. Settings keeps
 * these bytes under one key per display.
 */
#include "settings/Placement.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

namespace Corvanta {

namespace {

using nlohmann::json;

// The first two elements of a JSON array, both numbers. Extra elements are ignored, as a reader
// of [width, height] pairs has always done.
std::optional<std::pair<double, double>> numberPair(const json& object, const char* name) {
    const auto member = object.find(name);
    // The size is checked before the indexing below, because operator[] on a const array does no
    // bounds check of its own.
    if (member == object.end() || !member->is_array() || member->size() < 2) {
        return std::nullopt;
    }
    const json& first = (*member)[0];
    const json& second = (*member)[1];
    if (!first.is_number() || !second.is_number()) {
        return std::nullopt;
    }
    const double a = first.get<double>();
    const double b = second.get<double>();
    // A literal too large for a double would read as infinity; such a record is not usable.
    if (!std::isfinite(a) || !std::isfinite(b)) {
        return std::nullopt;
    }
    return std::pair{a, b};
}

bool allFinite(std::initializer_list<double> values) {
    for (double value : values) {
        if (!std::isfinite(value)) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<Placement> decodePlacement(const Bytes& data) {
    // With exceptions off, malformed or empty input gives a discarded value, which is not an
    // object and so is refused by the next check instead of throwing.
    const json object = json::parse(data.begin(), data.end(), nullptr, /*allow_exceptions=*/false);
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto compact = numberPair(object, "compactSize");
    const auto expanded = numberPair(object, "expandedSize");
    const auto origin = numberPair(object, "origin");
    if (!compact || !expanded || !origin) {
        return std::nullopt;
    }
    const auto modeMember = object.find("mode");
    if (modeMember == object.end() || !modeMember->is_string()) {
        return std::nullopt;
    }
    const auto mode = overlayModeFromRawValue(modeMember->get_ref<const std::string&>());
    if (!mode) {
        return std::nullopt;
    }
    std::optional<Edge> tucked;
    const auto tuckedMember = object.find("tucked");
    // Absent and null both mean not tucked, but an unknown word such as "top" rejects the whole
    // record rather than just dropping the edge.
    if (tuckedMember != object.end() && !tuckedMember->is_null()) {
        if (!tuckedMember->is_string()) {
            return std::nullopt;
        }
        tucked = edgeFromRawValue(tuckedMember->get_ref<const std::string&>());
        if (!tucked) {
            return std::nullopt;
        }
    }
    return Placement{{compact->first, compact->second},
                     {expanded->first, expanded->second},
                     {origin->first, origin->second},
                     *mode,
                     tucked};
}

std::optional<Bytes> encodePlacement(const Placement& placement) {
    const Placement& p = placement;
    // The JSON library would write NaN or infinity as null, and numberPair would then refuse the
    // whole record at the next read.
    if (!allFinite({p.compactSize.width, p.compactSize.height, p.expandedSize.width,
                    p.expandedSize.height, p.origin.x, p.origin.y})) {
        return std::nullopt;
    }
    json object = {
        {"compactSize", {p.compactSize.width, p.compactSize.height}},
        {"expandedSize", {p.expandedSize.width, p.expandedSize.height}},
        {"origin", {p.origin.x, p.origin.y}},
        {"mode", std::string(rawValue(p.mode))},
    };
    if (p.tucked) {
        object["tucked"] = std::string(rawValue(*p.tucked));
    }
    const std::string text = object.dump();
    return Bytes(text.begin(), text.end());
}

}  // namespace Corvanta
