/*
 * Keeps settings as one JSON object in a file and serves them from a copy in memory. Reads and
 * writes both begin with reloadIfChanged, which parses the file again when its stamp differs from
 * the one last loaded, so edits by other programs are picked up. A write changes a copy of the
 * contents, puts it on disk through a temporary file and a rename, and adopts it once that has
 * worked. An unreadable file sets damaged: reads then find no values, and the next write first
 * renames that file out of the way.
 */
#include "platform/gtk/JsonDefaultsStore.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

namespace Corvanta {

namespace {

using nlohmann::json;

constexpr const char* dataMember = "$data";

std::string base64Encode(const Bytes& bytes) {
    // The length from libsodium counts the terminating NUL: three bytes give 5 here, and the
    // string is cut back to 4 characters below.
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::optional<Bytes> base64Decode(const std::string& text) {
    Bytes out(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium stops at a foreign character and still reports success, so
    // the text is accepted only if decoding also reached its end.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    out.resize(length);
    return out;
}

std::string errorText(int error) {
    return std::strerror(error);
}

bool writeAll(int fd, const std::string& text) {
    const char* cursor = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, cursor, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // A write may take just part of the text: after 4 of 10 bytes, 6 are left for the next
        // round.
        cursor += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

json encodeStoredValue(const StoredValue& value) {
    return std::visit(
        [](const auto& v) -> json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Bytes>) {
                return json{{dataMember, base64Encode(v)}};
            } else if constexpr (std::is_same_v<T, OtherValue>) {
                return json::parse(v.json, nullptr, false);
            } else {
                return json(v);
            }
        },
        value);
}

StoredValue decodeStoredValue(const json& value) {
    switch (value.type()) {
        case json::value_t::boolean:
            return value.get<bool>();
        case json::value_t::number_integer:
            return value.get<std::int64_t>();
        case json::value_t::number_unsigned: {
            const auto whole = value.get<std::uint64_t>();
            // The parser yields non-negative integers as unsigned, so a plain 5 comes through here
            // and becomes signed. From 9223372036854775808 up a value no longer fits and turns
            // into a double, which may round it.
            if (whole <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return static_cast<std::int64_t>(whole);
            }
            return static_cast<double>(whole);
        }
        case json::value_t::number_float:
            return value.get<double>();
        case json::value_t::string:
            return value.get<std::string>();
        case json::value_t::object:
            // contains must come before the lookup, as operator[] on a const object requires the
            // key to exist. An object with further members, or with text that does not decode,
            // falls through and is kept as JSON text.
            if (value.size() == 1 && value.contains(dataMember) && value[dataMember].is_string()) {
                if (auto bytes = base64Decode(value[dataMember].get<std::string>())) {
                    return std::move(*bytes);
                }
            }
            [[fallthrough]];
        default:
            return OtherValue{value.dump()};
    }
}

JsonDefaultsStore::JsonDefaultsStore(std::filesystem::path file, SystemLog& log)
    : file(std::move(file)), log(log) {
    if (sodium_init() < 0) {
        log.log("Lumaro: libsodium could not be initialised");
    }
}

std::filesystem::path JsonDefaultsStore::standardPath() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    if (configHome != nullptr && configHome[0] == '/') {
        base = configHome;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home != nullptr ? home : "/") / ".config";
    }
    return base / "lumaro" / "defaults.json";
}

JsonDefaultsStore::FileStamp JsonDefaultsStore::stampOfFile() const {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return {};
    }
    return FileStamp{
        true, static_cast<std::int64_t>(info.st_dev), static_cast<std::int64_t>(info.st_ino),
        static_cast<std::int64_t>(info.st_size),
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

void JsonDefaultsStore::reloadIfChanged() const {
    // Taken before reading: if the file changes during the read, the stamp kept is the older one
    // and the next call loads again.
    const FileStamp stamp = stampOfFile();
    if (loadedOnce && stamp == loadedStamp) {
        return;
    }
    loadedOnce = true;
    // Recorded before the outcome is known, so an unreadable file is logged once per stamp rather
    // than at each lookup.
    loadedStamp = stamp;
    damaged = false;
    contents = json::object();
    if (!stamp.exists) {
        return;
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
        damaged = true;
        log.log("Lumaro: instellingen onleesbaar (" + file.string() +
                "), standaardwaarden gebruikt");
        return;
    }
    json parsed = json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
    // A failed parse yields a discarded value, which is no object either, so an empty file ends up
    // here too.
    if (!parsed.is_object()) {
        damaged = true;
        log.log("Lumaro: instellingen onleesbaar (" + file.string() +
                "), standaardwaarden gebruikt");
        return;
    }
    contents = std::move(parsed);
}

std::optional<StoredValue> JsonDefaultsStore::value(const std::string& key) const {
    reloadIfChanged();
    const auto found = contents.find(key);
    if (found == contents.end()) {
        return std::nullopt;
    }
    return decodeStoredValue(*found);
}

void JsonDefaultsStore::setValue(const std::string& key, const StoredValue& value) {
    reloadIfChanged();
    if (damaged && !moveDamagedFileAside()) {
        // Writing now would destroy the only copy of what the user had.
        return;
    }
    // The contents in memory must match the file, so the change goes into a copy that is dropped
    // if the write fails.
    json updated = contents;
    updated[key] = encodeStoredValue(value);
    if (writeAtomically(updated.dump(2) + "\n")) {
        contents = std::move(updated);
        // Without the new stamp, the store's own write would cause a reload at the next call.
        loadedStamp = stampOfFile();
    }
}

bool JsonDefaultsStore::moveDamagedFileAside() {
    std::filesystem::path aside = file;
    aside += ".corrupt";
    // Never replace an earlier damaged copy: each one may hold settings worth recovering.
    for (int n = 1; std::filesystem::exists(aside) || std::filesystem::is_symlink(aside); ++n) {
        aside = file;
        aside += ".corrupt." + std::to_string(n);
    }
    // A file that has vanished in the meantime leaves nothing to keep, so ENOENT does not stop the
    // write.
    if (::rename(file.c_str(), aside.c_str()) != 0 && errno != ENOENT) {
        log.log("Lumaro: beschadigde instellingen niet opzij gezet (" + file.string() +
                "): " + errorText(errno));
        return false;
    }
    log.log("Lumaro: beschadigde instellingen bewaard als " + aside.string());
    damaged = false;
    return true;
}

bool JsonDefaultsStore::writeAtomically(const std::string& text) {
    const std::filesystem::path directory = file.parent_path();
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    ::chmod(directory.c_str(), 0700);

    // Placed in the same directory because rename cannot cross file systems; mkstemp fills in the
    // X's in place.
    std::string temporary = (directory / ("." + file.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        log.log("Lumaro: instellingen niet bewaard (" + file.string() + "): " + errorText(errno));
        return false;
    }
    // Synced before the rename, or a crash could leave the final name on a file whose contents had
    // not reached the disk.
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, text) && ::fsync(fd) == 0;
    // Saved here because close may overwrite errno.
    const int savedErrno = errno;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temporary.c_str(), file.c_str()) != 0) {
        ok = false;
    }
    if (!ok) {
        log.log("Lumaro: instellingen niet bewaard (" + file.string() +
                "): " + errorText(savedErrno != 0 ? savedErrno : errno));
        ::unlink(temporary.c_str());
        return false;
    }
    // Make the rename itself durable, so that a power cut cannot bring back the old file.
    const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

}  // namespace Corvanta
