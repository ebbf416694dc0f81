#pragma once

#include <map>

#include "platform/KeyValueStore.hpp"

namespace Corvanta::Fakes {

// Holds values of any kind in memory, so tests can plant what a hand-edited file could contain.
class MemoryStore : public KeyValueStore {
  public:
    std::optional<StoredValue> value(const std::string& key) const override {
        const auto found = values.find(key);
        if (found == values.end()) {
            return std::nullopt;
        }
        return found->second;
    }
    void setValue(const std::string& key, const StoredValue& value) override {
        values[key] = value;
        ++writes;
    }

    std::map<std::string, StoredValue> values;
    int writes = 0;
};

}  // namespace Corvanta::Fakes
