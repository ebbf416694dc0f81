#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Corvanta {

using Bytes = std::vector<std::uint8_t>;

// A stored value of a kind the application never writes (a list, a map, null), kept as its JSON
// text so that readers can tell it apart from the kinds they expect.
struct OtherValue {
    std::string json;
    bool operator==(const OtherValue&) const = default;
};

// Values keep their kind: a whole number is not a fraction, a boolean is not a number, and a
// text of digits is not a number either.
using StoredValue = std::variant<bool, std::int64_t, double, std::string, Bytes, OtherValue>;

// The per-user store of preferences that survives restarts.
class KeyValueStore {
  public:
    virtual ~KeyValueStore() = default;
    virtual std::optional<StoredValue> value(const std::string& key) const = 0;
    virtual void setValue(const std::string& key, const StoredValue& value) = 0;
};

}  // namespace Corvanta
