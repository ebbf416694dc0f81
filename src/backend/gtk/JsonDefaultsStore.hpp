#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/Environment.hpp"
#include "platform/KeyValueStore.hpp"
#include "platform/SystemLog.hpp"

namespace Corvanta {

// The per-user store as one JSON object in a file. Values keep their kind (numbers, booleans,
// texts; byte data as {"$data": "<base64>"}), keys this version does not know are kept, every
// write replaces the file atomically with mode 0600, and a change made to the file by someone else
// is picked up on the next access. A file that cannot be read as a JSON object (a damaged one,
// or one that is not a regular file of at most 1 MiB) reads as empty and is never written over:
// it is moved aside to "<name>.corrupt" before the next write; a link is moved, not its target. A
// change that cannot be written (a read-only disk, a full one, a damaged file that cannot be moved
// aside) is logged once per attempt and still holds in memory for the rest of the session.
class JsonDefaultsStore : public KeyValueStore {
  public:
    JsonDefaultsStore(std::filesystem::path file, SystemLog& log);

    // $XDG_CONFIG_HOME/lumaro/defaults.json, with ~/.config when the variable is unset or empty.
    static std::filesystem::path standardPath(const Environment& environment);

    std::optional<StoredValue> value(const std::string& key) const override;
    void setValue(const std::string& key, const StoredValue& value) override;

    const std::filesystem::path& path() const { return file; }

  private:
    struct FileStamp {
        bool exists = false;
        bool regular = false;
        std::int64_t device = 0;
        std::int64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modifiedNs = 0;
        bool operator==(const FileStamp&) const = default;
    };

    FileStamp stampOfFile() const;
    void reloadIfChanged() const;
    bool moveDamagedFileAside();
    bool writeAtomically(const std::string& text);

    std::filesystem::path file;
    SystemLog& log;
    mutable nlohmann::json contents = nlohmann::json::object();
    // Changes the file has not taken yet; they stand over what the file holds.
    nlohmann::json unsaved = nlohmann::json::object();
    mutable FileStamp loadedStamp;
    mutable bool loadedOnce = false;
    mutable bool damaged = false;
};

// The file's representation of one value, and back. A map that is not exactly {"$data": <valid
// base64>} and every list or null come back as OtherValue.
nlohmann::json encodeStoredValue(const StoredValue& value);
StoredValue decodeStoredValue(const nlohmann::json& json);

}  // namespace Corvanta
