#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace Corvanta {

// Typed reads of one member of a JSON object that a peer wrote. A value keeps its JSON kind: a
// text of digits is no number, a boolean is no number, and a member of the wrong kind (or a value
// that is no object at all) counts as absent.

inline const std::string* textField(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return nullptr;
    }
    return found->get_ptr<const std::string*>();
}

inline std::optional<double> numberField(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) {
        return std::nullopt;
    }
    return found->get<double>();
}

// A number with no fractional part that fits 64 signed bits, however the peer wrote it (72 and
// 72.0 alike).
inline std::optional<std::int64_t> wholeNumberField(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) {
        return std::nullopt;
    }
    if (found->is_number_integer() && !found->is_number_unsigned()) {
        return found->get<std::int64_t>();
    }
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(value);
    }
    if (found->is_number_float()) {
        const double value = found->get<double>();
        // 2^63 itself is one past the largest value, so the upper bound is exclusive.
        constexpr double limit = 9223372036854775808.0;
        if (std::isfinite(value) && std::trunc(value) == value && value >= -limit &&
            value < limit) {
            return static_cast<std::int64_t>(value);
        }
    }
    return std::nullopt;
}

inline std::optional<bool> booleanField(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_boolean()) {
        return std::nullopt;
    }
    return found->get<bool>();
}

}  // namespace Corvanta
