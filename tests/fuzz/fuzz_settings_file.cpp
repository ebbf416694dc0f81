// The settings file as anyone may have left it: every setting reads from it without harm, writing
// the settings back keeps every other entry as it was, and what was written reads back the same,
// through the same store and through a fresh one that only sees the file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "backend/gtk/JsonDefaultsStore.hpp"
#include "fakes/FakeEnvironment.hpp"
#include "settings/Settings.hpp"

namespace {

using namespace Corvanta;

class QuietLog : public SystemLog {
  protected:
    void write(const std::string&) override {}
};

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// One private directory for the whole run, emptied before each input so that files moved aside
// by one input never meet the next, and removed when the run ends. The store syncs every write to
// disk, so a directory in memory lets many more inputs through.
class TemporaryDirectory {
  public:
    TemporaryDirectory() {
        std::error_code ignored;
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm", ignored) && ::access("/dev/shm", W_OK) == 0
                ? std::filesystem::path("/dev/shm")
                : std::filesystem::temp_directory_path();
        std::string pattern = base / "lumaro-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            fail("no temporary directory");
        }
        path = pattern;
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    std::filesystem::path path;
};

const std::filesystem::path& directory() {
    static const TemporaryDirectory made;
    return made.path;
}

struct Snapshot {
    std::uint32_t hotKeyCode;
    std::uint32_t hotKeyModifiers;
    bool autoHide;
    std::string serverURL;
    std::optional<Placement> placement;
    bool operator==(const Snapshot&) const = default;
};

Snapshot read(const Settings& settings, const Screen& screen) {
    return {settings.hotKeyCode(), settings.hotKeyModifiers(), settings.autoHide(),
            settings.serverURL(), settings.placement(screen)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(directory(), ignored)) {
        std::filesystem::remove_all(entry.path(), ignored);
    }
    const std::filesystem::path file = directory() / "lumaro" / "defaults.json";
    std::filesystem::create_directories(file.parent_path());
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    QuietLog log;
    Fakes::FakeEnvironment environment;
    JsonDefaultsStore store(file, log);
    Settings settings(store, environment);
    Screen screen;
    screen.uuid = "UUID-A";
    screen.localizedName = "Display A";

    // The entries this version does not read itself, as the store hands them out before any write.
    std::map<std::string, std::optional<StoredValue>> others;
    const auto parsed = nlohmann::json::parse(data, data + size, nullptr, false);
    if (parsed.is_object()) {
        for (const auto& [key, value] : parsed.items()) {
            others[key] = store.value(key);
        }
    }
    for (const char* known :
         {"hotKeyCode", "hotKeyModifiers", "autoHide", "serverURL", "placement.UUID-A"}) {
        others.erase(known);
    }

    Snapshot written = read(settings, screen);
    // Every setting is written, the ones that were absent included; a placement is only written
    // when there is one to write.
    written.hotKeyCode ^= 1;
    written.autoHide = !written.autoHide;
    settings.setHotKeyCode(written.hotKeyCode);
    settings.setHotKeyModifiers(written.hotKeyModifiers);
    settings.setAutoHide(written.autoHide);
    settings.setServerURL(written.serverURL);
    if (written.placement) {
        settings.setPlacement(*written.placement, screen);
    }

    if (!(read(settings, screen) == written)) {
        fail("the settings read back differ from those just written");
    }
    JsonDefaultsStore fresh(file, log);
    const Settings fromFile(fresh, environment);
    if (!(read(fromFile, screen) == written)) {
        fail("the settings read from the file differ from those written to it");
    }
    for (const auto& [key, before] : others) {
        if (fresh.value(key) != before) {
            std::fprintf(stderr, "entry %s\n", key.c_str());
            fail("an entry this version does not read changed when the settings were written");
        }
    }
    return 0;
}
