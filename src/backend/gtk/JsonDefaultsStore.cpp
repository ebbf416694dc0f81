#include "backend/gtk/JsonDefaultsStore.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "backend/gtk/Holders.hpp"
#include "backend/gtk/XdgDirectories.hpp"
#include "common/Base64.hpp"
#include "common/JsonText.hpp"

namespace Corvanta {

namespace {

using nlohmann::json;

constexpr const char* dataMember = "$data";

// Earlier damaged copies are all kept; past this many, something is writing damaged files in a
// loop.
constexpr int maximumCorruptCopies = 1000;

std::string errorText(int error) {
    return std::strerror(error);
}

// The store's own files hold a few kilobytes; a settings file past this size is not one of them.
constexpr std::size_t maximumFileSize = 1024 * 1024;

// A value this long (a pasted text, say) is kept for the session but never written: with it the
// file could grow past what the store reads back, and the next start would lose every setting.
constexpr std::size_t maximumWrittenValueSize = maximumFileSize / 4;

// Nesting the file may have. Copying and printing a JSON value recurse once per level, so a file
// nested hundreds of thousands deep would overflow the stack; no setting needs more than a few.
constexpr int maximumDepth = 256;

// A number too large for a double cannot be held, and the JSON reader refuses the whole file for
// it. Such a number is carried through the store as a text with this marker, reads as absent, and
// is written back as the number it was.
constexpr std::string_view unholdableMarker = "\x01lumaro-unholdable-number:";
constexpr std::string_view unholdableMarkerInJson = "\\u0001lumaro-unholdable-number:";

bool overflowsDouble(const std::string& token) {
    // Parsed in the C locale: the app runs with the user's, where "1.5" may not be a number.
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    char* end = nullptr;
    const double value = ::strtod_l(token.c_str(), &end, cLocale);
    return std::isinf(value);
}

// JSON's number grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?. Read by a loop, since
// a file can hold numbers of any length and a regular expression here recurses once per digit.
bool isJsonNumber(std::string_view text) {
    std::size_t at = 0;
    const auto digits = [&] {
        const std::size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            ++at;
        }
        return at - start;
    };
    if (at < text.size() && text[at] == '-') {
        ++at;
    }
    if (at < text.size() && text[at] == '0') {
        ++at;
    } else if (at >= text.size() || text[at] < '1' || text[at] > '9' || digits() == 0) {
        return false;
    }
    if (at < text.size() && text[at] == '.') {
        ++at;
        if (digits() == 0) {
            return false;
        }
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            ++at;
        }
        if (digits() == 0) {
            return false;
        }
    }
    return at == text.size();
}

struct PreparedText {
    std::string text;
    bool tooDeep = false;
};

// Refuses excessive nesting, then marks the numbers outside strings
// that cannot be held. Anything else is left for the JSON reader to judge.
PreparedText prepareForReading(const std::string& original) {
    PreparedText prepared;
    if (jsonNestingDepth(original, maximumDepth) > maximumDepth) {
        prepared.tooDeep = true;
        return prepared;
    }
    prepared.text.reserve(original.size());
    JsonStringTracker strings;
    for (std::size_t i = 0; i < original.size();) {
        const char c = original[i];
        if (strings.outside(c) && (c == '-' || (c >= '0' && c <= '9'))) {
            std::size_t end = i;
            while (end < original.size() &&
                   std::string_view("+-.eE0123456789").find(original[end]) !=
                       std::string_view::npos) {
                ++end;
            }
            const std::string token = original.substr(i, end - i);
            if (isJsonNumber(token) && overflowsDouble(token)) {
                prepared.text += "\"" + std::string(unholdableMarkerInJson) + token + "\"";
            } else {
                prepared.text += token;
            }
            i = end;
            continue;
        }
        prepared.text += c;
        ++i;
    }
    return prepared;
}

bool isUnholdable(const json& value) {
    return value.is_string() && value.get_ref<const std::string&>().rfind(unholdableMarker, 0) == 0;
}

// Puts the numbers that could not be held back in place of their markers.
std::string restoreUnholdable(std::string text) {
    const std::string opening = "\"" + std::string(unholdableMarkerInJson);
    for (std::size_t at = text.find(opening); at != std::string::npos;
         at = text.find(opening, at + 1)) {
        const std::size_t start = at + opening.size();
        const std::size_t close = text.find('"', start);
        if (close == std::string::npos) {
            break;
        }
        const std::string_view token(text.data() + start, close - start);
        if (isJsonNumber(token)) {
            text.replace(at, close + 1 - at, std::string(token));
        }
    }
    return text;
}

// Text as JSON can carry it: invalid UTF-8 is replaced, the way the file writer would replace it,
// so a key names the same entry in memory and in the file.
std::string asValidUtf8(const std::string& text) {
    return json::parse(json(text).dump(-1, ' ', false, json::error_handler_t::replace))
        .get<std::string>();
}

json asWritable(const json& value) {
    return json::parse(value.dump(-1, ' ', false, json::error_handler_t::replace));
}

// The whole file, when it is a regular file of at most maximumFileSize bytes. Anything else at
// the name (a pipe that never ends, a device that never runs dry, a file grown out of all
// proportion) would hold up the launch or take the memory it offers.
std::optional<std::string> readSmallFile(const std::filesystem::path& path) {
    // The name was a regular file when it was looked at, but a pipe may have taken its place
    // since; opening that without O_NONBLOCK would wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<std::string> text;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        text.emplace();
        char buffer[65536];
        while (text) {
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count < 0 || text->size() + static_cast<std::size_t>(count) > maximumFileSize) {
                text.reset();
            } else if (count == 0) {
                break;
            } else {
                text->append(buffer, static_cast<std::size_t>(count));
            }
        }
    }
    ::close(fd);
    return text;
}

}  // namespace

json encodeStoredValue(const StoredValue& value) {
    return std::visit(
        [](const auto& v) -> json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Bytes>) {
                return json{{dataMember, encodeBase64(v)}};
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
            if (value.size() == 1 && value.contains(dataMember) && value[dataMember].is_string()) {
                if (auto bytes = decodeBase64(value[dataMember].get<std::string>())) {
                    return std::move(*bytes);
                }
            }
            [[fallthrough]];
        default:
            return OtherValue{value.dump(-1, ' ', false, json::error_handler_t::replace)};
    }
}

JsonDefaultsStore::JsonDefaultsStore(std::filesystem::path file, SystemLog& log)
    : file(std::move(file)), log(log) {
    if (sodium_init() < 0) {
        log.log("libsodium niet te initialiseren");
    }
}

std::filesystem::path JsonDefaultsStore::standardPath(const Environment& environment) {
    return configHome(environment) / "lumaro" / "defaults.json";
}

JsonDefaultsStore::FileStamp JsonDefaultsStore::stampOfFile() const {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return {};
    }
    return FileStamp{
        true,
        S_ISREG(info.st_mode),
        static_cast<std::int64_t>(info.st_dev),
        static_cast<std::int64_t>(info.st_ino),
        static_cast<std::int64_t>(info.st_size),
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

void JsonDefaultsStore::reloadIfChanged() const {
    const FileStamp stamp = stampOfFile();
    if (loadedOnce && stamp == loadedStamp) {
        return;
    }
    loadedOnce = true;
    loadedStamp = stamp;
    damaged = false;
    contents = json::object();
    if (!stamp.exists) {
        return;
    }
    const std::optional<std::string> text = stamp.regular ? readSmallFile(file) : std::nullopt;
    if (!text) {
        damaged = true;
        log.log("instellingen onleesbaar (" + file.string() + "), standaardwaarden gebruikt");
        return;
    }
    const PreparedText prepared = prepareForReading(*text);
    json parsed = prepared.tooDeep
                      ? json(json::value_t::discarded)
                      : json::parse(prepared.text, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) {
        damaged = true;
        log.log("instellingen onleesbaar (" + file.string() + "), standaardwaarden gebruikt");
        return;
    }
    contents = std::move(parsed);
}

std::optional<StoredValue> JsonDefaultsStore::value(const std::string& key) const {
    reloadIfChanged();
    const std::string name = asValidUtf8(key);
    auto found = unsaved.find(name);
    if (found == unsaved.end()) {
        found = contents.find(name);
        if (found == contents.end()) {
            return std::nullopt;
        }
    }
    if (isUnholdable(*found)) {
        return std::nullopt;
    }
    return decodeStoredValue(*found);
}

void JsonDefaultsStore::setValue(const std::string& key, const StoredValue& value) {
    reloadIfChanged();
    // The change holds for this session whether or not the file takes it: a user who turns a
    // setting off on a read-only disk sees it off until the app ends, and the next write that
    // succeeds carries it along.
    const std::string name = asValidUtf8(key);
    unsaved[name] = asWritable(encodeStoredValue(value));
    if (damaged && !moveDamagedFileAside()) {
        // Writing now would destroy the only copy of what the user had.
        return;
    }
    json held = json::object();
    json writable = json::object();
    for (const auto& [unsavedKey, unsavedValue] : unsaved.items()) {
        const bool tooLong =
            unsavedValue.dump(-1, ' ', false, json::error_handler_t::replace).size() >
            maximumWrittenValueSize;
        (tooLong ? held : writable)[unsavedKey] = unsavedValue;
    }
    if (held.contains(name)) {
        log.log("instelling " + name + " niet bewaard: te lang voor het instellingenbestand");
    }
    json updated = contents;
    updated.update(writable);
    if (writeAtomically(
            restoreUnholdable(updated.dump(2, ' ', false, json::error_handler_t::replace)) +
            "\n")) {
        contents = std::move(updated);
        unsaved = std::move(held);
        loadedStamp = stampOfFile();
    }
}

bool JsonDefaultsStore::moveDamagedFileAside() {
    std::filesystem::path aside = file;
    aside += ".corrupt";
    // Never replace an earlier damaged copy: each one may hold settings worth recovering.
    // Anything at a name, a dangling or looping link included, takes that name.
    struct stat info {};
    for (int n = 1; ::lstat(aside.c_str(), &info) == 0 || errno != ENOENT; ++n) {
        if (n > maximumCorruptCopies) {
            log.log("beschadigde instellingen niet opzij gezet (" + file.string() +
                    "): te veel eerdere kopieën");
            return false;
        }
        aside = file;
        aside += ".corrupt." + std::to_string(n);
    }
    if (::rename(file.c_str(), aside.c_str()) != 0 && errno != ENOENT) {
        log.log("beschadigde instellingen niet opzij gezet (" + file.string() +
                "): " + errorText(errno));
        return false;
    }
    log.log("beschadigde instellingen bewaard als " + aside.string());
    damaged = false;
    return true;
}

bool JsonDefaultsStore::writeAtomically(const std::string& text) {
    if (text.size() > maximumFileSize) {
        // The next start would read such a file as damaged; the one on disk stays readable.
        log.log("instellingen niet bewaard (" + file.string() +
                "): groter dan het instellingenbestand mag zijn");
        return false;
    }
    const std::filesystem::path directory = file.parent_path();
    std::error_code ignored;
    std::filesystem::create_directories(directory, ignored);
    ::chmod(directory.c_str(), 0700);
    // A fresh file of mode 0600 beside the old one, on the disk before it is renamed over it:
    // readers see the old settings or the new ones, and a link at the name is replaced, never
    // written through.
    GError* error = nullptr;
    if (!g_file_set_contents_full(file.c_str(), text.data(), static_cast<gssize>(text.size()),
                                  static_cast<GFileSetContentsFlags>(
                                      G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE),
                                  0600, &error)) {
        const GErrorHolder failure{error};
        log.log("instellingen niet bewaard (" + file.string() + "): " + failure->message);
        return false;
    }
    return true;
}

}  // namespace Corvanta
