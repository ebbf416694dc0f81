/*
 * Drives the JSON store through real files in a fresh temporary directory and checks both the
 * values it returns and the text it leaves on disk. Many tests write a file by hand, open a store
 * on it, change a value and then read the file directly or through a second store, which plays the
 * part of a restart. Some go through Settings to see which default replaces an unusable value.
 * Cases that could hang, use up memory or need a kill run the store in a forked child, and the
 * parent inspects the file afterwards.
 */
#include "backend/gtk/JsonDefaultsStore.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include "fakes/FakeEnvironment.hpp"
#include "fakes/ReadFile.hpp"
#include "fakes/Recorders.hpp"
#include "settings/Settings.hpp"

namespace Corvanta {
namespace {

namespace fs = std::filesystem;

using Fakes::readFile;

// Replaces the whole file, creating its directories first so that it works before any store has
// made them. The stream is a temporary, so it is flushed and closed before the function returns.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Each test gets its own root directory. The store's file lies one level below it, in a directory
// that does not exist until the test or the store creates it.
struct StoreFixture : ::testing::Test {
    fs::path directory;
    fs::path file;
    Fakes::RecordingLog log;

    void SetUp() override {
        // mkdtemp writes the chosen name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/lumaro-store-XXXXXX";
        directory = ::mkdtemp(pattern);
        file = directory / "lumaro" / "defaults.json";
    }
    void TearDown() override { fs::remove_all(directory); }

    // Lists the damaged files set aside next to the store's file. Matching by prefix picks up the
    // numbered names too, and sorting is needed because a directory is listed in no particular
    // order. The parent directory must exist, or the iterator throws.
    std::vector<fs::path> asideCopies() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(file.parent_path())) {
            if (entry.path().filename().string().starts_with("defaults.json.corrupt")) {
                found.push_back(entry.path());
            }
        }
        std::sort(found.begin(), found.end());
        return found;
    }
};

TEST_F(StoreFixture, ValuesKeepTheirKindAcrossRestarts) {
    // The number 40 appears as an integer, as a float and as text, because a store that kept only
    // the look of a value would mix these up after a reload.
    const std::pair<const char*, StoredValue> values[] = {
        {"whole", std::int64_t{40}},
        {"negative", std::int64_t{-1}},
        {"fraction", 40.5},
        {"wholeFloat", 40.0},
        {"flag", false},
        {"text", std::string("40")},
        {"data", Bytes{0, 1, 2, 250, 255}},
        {"empty", Bytes{}},
        {"other", OtherValue{"[1,2]"}},
    };
    {
        // The inner scope ends the first store before the second one opens, so the second has to
        // find the values in the file.
        JsonDefaultsStore store(file, log);
        for (const auto& [key, value] : values) {
            store.setValue(key, value);
        }
    }
    JsonDefaultsStore reopened(file, log);
    for (const auto& [key, value] : values) {
        EXPECT_EQ(reopened.value(key), value) << key;
    }
    EXPECT_EQ(reopened.value("absent"), std::nullopt);
    const auto json = nlohmann::json::parse(readFile(file));
    // Bytes are kept as an object whose `$data` member is base64: 0, 1, 2 gives AAEC, and 250, 255
    // gives +v8=.
    EXPECT_EQ(json["data"], (nlohmann::json{{"$data", "AAEC+v8="}}));
    EXPECT_TRUE(json["wholeFloat"].is_number_float());
    EXPECT_TRUE(json["whole"].is_number_integer());
}

TEST_F(StoreFixture, NothingIsWrittenUntilAValueIs) {
    JsonDefaultsStore store(file, log);
    EXPECT_EQ(store.value("autoHide"), std::nullopt);
    // Opening and reading must not even create the directory.
    EXPECT_FALSE(fs::exists(file.parent_path()));
}

TEST_F(StoreFixture, TheFileIsPrivateToTheUser) {
    writeFile(file, "{}");
    // The file starts out readable by everyone, so the test shows that a write tightens the mode
    // of an existing file and not just that a new one begins private.
    fs::permissions(file, fs::perms(0644));
    JsonDefaultsStore store(file, log);
    store.setValue("autoHide", false);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(StoreFixture, KeysOfANewerVersionSurviveAWrite) {
    // The big number is 2^64 - 1, which std::int64_t cannot hold, and the other entry is a nested
    // object. Both have to come through a write of an unrelated key unchanged.
    writeFile(
        file,
        R"({"futureKey": {"nested": [1, 2, {"x": null}]}, "autoHide": true, "big": 18446744073709551615})");
    JsonDefaultsStore store(file, log);
    store.setValue("autoHide", false);
    const auto json = nlohmann::json::parse(readFile(file));
    EXPECT_EQ(json["futureKey"], nlohmann::json::parse(R"({"nested": [1, 2, {"x": null}]})"));
    EXPECT_EQ(json["big"].get<std::uint64_t>(), 18446744073709551615u);
    EXPECT_EQ(json["autoHide"], false);
}

TEST_F(StoreFixture, AChangeMadeByAnotherProgramIsSeenAndKept) {
    JsonDefaultsStore store(file, log);
    store.setValue("hotKeyCode", std::int64_t{17});
    // Rewritten while the store is open: the next read must give 40 and not the 17 it wrote
    // itself, and the next write must build on this text, or editedByHand would be lost.
    writeFile(file, R"({"hotKeyCode": 40, "editedByHand": "yes"})");
    EXPECT_EQ(store.value("hotKeyCode"), StoredValue(std::int64_t{40}));
    store.setValue("autoHide", false);
    const auto json = nlohmann::json::parse(readFile(file));
    EXPECT_EQ(json["editedByHand"], "yes");
    EXPECT_EQ(json["hotKeyCode"], 40);
}

TEST_F(StoreFixture, ADamagedFileReadsAsEmptyAndIsMovedAsideBeforeTheNextWrite) {
    // The text breaks off inside `false`, so nothing in it may be used: hotKeyCode gives its
    // default 17 although a complete 40 stands before the break.
    const std::string damaged = "{\"hotKeyCode\": 40, \"autoHide\": fals";
    writeFile(file, damaged);
    JsonDefaultsStore store(file, log);
    Fakes::FakeEnvironment environment;
    Settings settings(store, environment);
    EXPECT_EQ(settings.hotKeyCode(), 17u);
    EXPECT_TRUE(settings.autoHide());
    EXPECT_EQ(readFile(file), damaged) << "reading never touches the file";

    settings.setAutoHide(false);
    const auto aside = asideCopies();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(aside[0].filename(), "defaults.json.corrupt");
    EXPECT_EQ(readFile(aside[0]), damaged);
    // Only the new value is in the fresh file; entries that could still be made out in the damaged
    // text are not carried over.
    EXPECT_EQ(nlohmann::json::parse(readFile(file)), (nlohmann::json{{"autoHide", false}}));
    EXPECT_FALSE(settings.autoHide());
}

TEST_F(StoreFixture, EveryDamagedCopyIsKept) {
    // The first and last are valid JSON, but their root is not an object, so they count as damaged
    // too. Each round puts damage over the good file the previous round left, so the names are
    // used up in order: no suffix, then .1, then .2.
    for (const char* damaged : {"[1, 2]", "not json", "\"text\""}) {
        writeFile(file, damaged);
        JsonDefaultsStore store(file, log);
        store.setValue("autoHide", true);
    }
    const auto aside = asideCopies();
    ASSERT_EQ(aside.size(), 3u);
    EXPECT_EQ(readFile(file.parent_path() / "defaults.json.corrupt"), "[1, 2]");
    EXPECT_EQ(readFile(file.parent_path() / "defaults.json.corrupt.1"), "not json");
    EXPECT_EQ(readFile(file.parent_path() / "defaults.json.corrupt.2"), "\"text\"");
}

TEST_F(StoreFixture, WrongKindsFallBackToDefaultsWithoutLosingTheStoredValue) {
    // Each entry is something its setting cannot use: text for a number, a negative modifier mask,
    // text for a flag, a number for a URL, and `$data` that does not decode.
    writeFile(file, R"({"hotKeyCode": "40", "hotKeyModifiers": -1, "autoHide": "no",
                        "serverURL": 7, "placement.X": {"$data": "not base64!"}})");
    const std::string before = readFile(file);
    JsonDefaultsStore store(file, log);
    Fakes::FakeEnvironment environment;
    Settings settings(store, environment);
    EXPECT_EQ(settings.hotKeyCode(), 17u);
    EXPECT_EQ(settings.hotKeyModifiers(), 2304u);
    EXPECT_TRUE(settings.autoHide());
    EXPECT_EQ(settings.serverURL(), Settings::defaultServerURL());
    EXPECT_EQ(settings.placement(Screen{{}, {}, std::nullopt, "X"}), std::nullopt);
    // Data that does not decode comes back as OtherValue, not as absent, so the entry is still
    // known to the store.
    EXPECT_TRUE(std::holds_alternative<OtherValue>(*store.value("placement.X")));
    EXPECT_EQ(readFile(file), before);
}

// Files no user writes on purpose, each of which once made the store throw or crash. They read as
// they can, and the next write keeps every byte the user had.
TEST_F(StoreFixture, AHostileFileNeverThrowsAndLosesNothing) {
    // The syntax is valid; 200000 nested lists are what makes this file unreadable. Since it is
    // refused as a whole, even the autoHide in front of them reads as nothing.
    const std::string deep = "{\"autoHide\": false, \"deep\": " + std::string(200000, '[') +
                             std::string(200000, ']') + "}";
    struct Case {
        const char* name;
        std::string text;
        // What reading "autoHide" gives: the file's false, or nothing when the file is unreadable.
        std::optional<StoredValue> autoHide;
        // Whether the write sets the file aside as damaged, or keeps it in place and adds the new
        // key to it.
        bool movedAside;
    };
    // The largest double is about 1.8e308, so 1e400 and 2e999 do not fit. That spoils only the
    // entry they stand in: autoHide next to it still reads false.
    const Case cases[] = {
        {"nestedTooDeep", deep, std::nullopt, true},
        {"unholdableNumber", R"({"autoHide": false, "huge": 1e400, "tiny": -1e400})", false, false},
        {"unholdableInsideAList", R"({"autoHide": false, "list": [1, 2e999]})", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the copy an earlier case set aside, which would upset the counts below.
        fs::remove_all(file.parent_path());
        writeFile(file, c.text);
        JsonDefaultsStore store(file, log);
        EXPECT_EQ(store.value("autoHide"), c.autoHide);
        // Holds in all three cases: the file is refused, the number is too large, or the key is
        // not there.
        EXPECT_EQ(store.value("huge"), std::nullopt);
        store.setValue("serverURL", std::string("https://example.com"));
        {
            JsonDefaultsStore reopened(file, log);
            EXPECT_EQ(reopened.value("serverURL"), StoredValue(std::string("https://example.com")));
        }
        if (c.movedAside) {
            ASSERT_EQ(asideCopies().size(), 1u);
            EXPECT_EQ(readFile(asideCopies()[0]), c.text);
        } else {
            EXPECT_TRUE(asideCopies().empty());
        }
    }
}

TEST_F(StoreFixture, ANumberTooLargeToHoldIsWrittenBackAsItWas) {
    writeFile(file, R"({"huge": 1e400, "negative": -2.5E+999, "autoHide": true})");
    JsonDefaultsStore store(file, log);
    EXPECT_EQ(store.value("huge"), std::nullopt);
    store.setValue("autoHide", false);
    const std::string written = readFile(file);
    // Looks in the raw text because parsing it would meet the same overflow. The spelling has to
    // survive as well, down to the capital E and the plus sign.
    EXPECT_NE(written.find("\"huge\": 1e400"), std::string::npos) << written;
    EXPECT_NE(written.find("\"negative\": -2.5E+999"), std::string::npos) << written;
    EXPECT_EQ(JsonDefaultsStore(file, log).value("autoHide"), StoredValue(false));
}

TEST_F(StoreFixture, NumbersOfAnyLengthAreReadWithoutExhaustingTheStack) {
    // Long enough that reading it digit by digit recursively overflows the main thread's stack.
    const std::string digits(300000, '7');
    // One number has 300000 digits before the point and overflows a double; the other has them
    // after the point, so it is in range and merely long.
    writeFile(file,
              "{\"huge\": " + digits + ", \"fraction\": 0." + digits + ", \"autoHide\": false}");
    JsonDefaultsStore store(file, log);
    EXPECT_EQ(store.value("huge"), std::nullopt) << "too large for a double";
    EXPECT_EQ(store.value("autoHide"), StoredValue(false));
    store.setValue("autoHide", true);
    const std::string written = readFile(file);
    EXPECT_NE(written.find("\"huge\": " + digits), std::string::npos) << "kept as it was";
    EXPECT_EQ(JsonDefaultsStore(file, log).value("autoHide"), StoredValue(true));
}

TEST_F(StoreFixture, KeysThatAreNotUtf8NameOneEntryInMemoryAndInTheFile) {
    // The bytes ff and fe never occur in UTF-8, and the value stored below ends in c3, which
    // announces a second byte that does not follow.
    const std::string key = "placement.\xff\xfe monitor";
    {
        JsonDefaultsStore store(file, log);
        store.setValue(key, std::string("record \xc3"));
        // The broken byte becomes U+FFFD, in UTF-8 ef bf bd, before any reload, so a session and
        // the next start see the same text. The lookup uses the raw key, so reads must treat it
        // the way writes do.
        EXPECT_EQ(store.value(key), StoredValue(std::string("record \xef\xbf\xbd")));
    }
    JsonDefaultsStore reopened(file, log);
    EXPECT_EQ(reopened.value(key), StoredValue(std::string("record \xef\xbf\xbd")));
}

// Earlier damaged copies may be links that lead nowhere or to themselves; they still take their
// names, and the new copy goes beside them.
TEST_F(StoreFixture, ALinkLoopAtTheDamagedCopysNameIsSteppedOver) {
    writeFile(file, "not json");
    const fs::path aside = file.parent_path() / "defaults.json.corrupt";
    // The link points to itself, so following it never reaches a file; the name has to be
    // recognised as taken without resolving it.
    ASSERT_EQ(::symlink(aside.c_str(), aside.c_str()), 0);
    JsonDefaultsStore store(file, log);
    store.setValue("autoHide", false);
    EXPECT_TRUE(fs::is_symlink(aside));
    EXPECT_EQ(readFile(file.parent_path() / "defaults.json.corrupt.1"), "not json");
    EXPECT_EQ(JsonDefaultsStore(file, log).value("autoHide"), StoredValue(false));
}

// Runs `work` in a child process with the memory and time a launch could afford; the child's
// exit status, or -1 when it was killed (out of time) or crashed (out of memory).
int statusOfBoundedChild(const std::function<int()>& work) {
    const pid_t child = ::fork();
    // The child leaves through _exit, so it never returns into the test runner or reaches
    // TearDown, which would delete the directory the parent is about to inspect.
    if (child == 0) {
        // 2 GiB of address space, set in the child alone together with the 30 second alarm, so the
        // test process keeps its own limits.
        const rlimit memory{2ul << 30, 2ul << 30};
        ::setrlimit(RLIMIT_AS, &memory);
        ::alarm(30);
        ::_exit(work());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Only a regular file of at most 1 MiB is read: a pipe would wait for a writer forever, a device
// never runs dry and a file grown out of all proportion takes its size in memory several times
// over. Anything else at the name reads as empty, costs one log line and is moved aside before
// the next write, as a damaged file is; a link is moved itself, its target left alone.
TEST_F(StoreFixture, OnlyARegularFileOfAtMostOneMebibyteIsRead) {
    // Builds valid JSON of exactly `size` bytes. The start takes 28 and the closing quote and
    // brace 2, so 1048576 leaves 1048546 for padding. A size below 30 would wrap the unsigned
    // subtraction.
    const auto jsonOfSize = [](std::size_t size) {
        const std::string start = "{\"autoHide\": false, \"pad\": \"";
        return start + std::string(size - start.size() - 2, 'x') + "\"}";
    };
    const fs::path target = directory / "target.json";
    struct Case {
        const char* name;
        std::function<void(StoreFixture&)> make;
        // Whether the copy moved aside is what was at the name; for files that are read, none.
        std::function<bool(const fs::path&)> same;
        bool read;
    };
    // symlink_status does not follow links, so a link to a file of the right size is not accepted
    // as the copy.
    const auto isRegularOfSize = [](std::size_t size) {
        return [size](const fs::path& p) {
            return fs::is_regular_file(fs::symlink_status(p)) && fs::file_size(p) == size;
        };
    };
    const Case cases[] = {
        {"aPipe", [](StoreFixture& f) { ASSERT_EQ(::mkfifo(f.file.c_str(), 0600), 0); },
         [](const fs::path& p) { return fs::is_fifo(fs::symlink_status(p)); }, false},
        {"aLinkToADevice", [](StoreFixture& f) { fs::create_symlink("/dev/zero", f.file); },
         [](const fs::path& p) { return fs::read_symlink(p) == "/dev/zero"; }, false},
        {"oneByteTooLarge", [&](StoreFixture& f) { writeFile(f.file, jsonOfSize((1 << 20) + 1)); },
         isRegularOfSize((1 << 20) + 1), false},
        {"exactlyOneMebibyte",
         [&](StoreFixture& f) { writeFile(f.file, jsonOfSize(1 << 20)); },
         {},
         true},
        {"aLinkToARegularFile",
         [&](StoreFixture& f) {
             writeFile(target, "{\"autoHide\": false}");
             fs::create_symlink(target, f.file);
         },
         {},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This removes the link's target as well. The check after the loop reads that target, so
        // the case that creates it has to stay last.
        fs::remove_all(directory);
        fs::create_directories(file.parent_path());
        c.make(*this);
        const bool read = c.read;
        const int status = statusOfBoundedChild([&] {
            Fakes::RecordingLog childLog;
            JsonDefaultsStore store(file, childLog);
            Fakes::FakeEnvironment environment;
            Settings settings(store, environment);
            // The readable files say false and the default is true, so the right answer is the
            // opposite of `read` and equality is the failure. The exit codes tell the causes
            // apart: 1 for wrong values, 2 for a wrong number of log lines.
            if (settings.autoHide() == read || settings.hotKeyCode() != 17) {
                return 1;
            }
            if (childLog.lines.size() != (read ? 0u : 1u)) {
                return 2;
            }
            // This write is what moves an unreadable entry aside. It has to reach the disk,
            // because the store's memory ends with the child.
            settings.setHotKeyCode(40);
            return 0;
        });
        ASSERT_EQ(status, 0);
        // With the last argument false, parse returns a discarded value instead of throwing, so
        // broken output fails a check below and does not abort the test.
        const auto json = nlohmann::json::parse(readFile(file), nullptr, false);
        if (read) {
            EXPECT_EQ(json["autoHide"], false);
            EXPECT_TRUE(asideCopies().empty());
        } else {
            EXPECT_EQ(json, (nlohmann::json{{"hotKeyCode", 40}}));
            ASSERT_EQ(asideCopies().size(), 1u);
            EXPECT_TRUE(c.same(asideCopies()[0]));
            EXPECT_EQ(JsonDefaultsStore(file, log).value("hotKeyCode"),
                      StoredValue(std::int64_t{40}));
        }
        // Links are not followed here, so in the last case the write must have put a regular file
        // in place of the link.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    }
    EXPECT_EQ(readFile(target), "{\"autoHide\": false}") << "a link's target is never written";
}

// A change the file cannot take holds for the session: it reads back, the settings built on it
// follow it, every refused attempt is one log line, and the first write that succeeds carries
// it along. The user's file is never touched meanwhile.
TEST_F(StoreFixture, AChangeThatCannotBeWrittenIsKeptForTheSession) {
    struct Case {
        const char* name;
        // Makes writing fail; returns what the file held before, or nothing when there was none.
        std::function<std::optional<std::string>(StoreFixture&)> block;
        std::function<void(StoreFixture&)> unblock;
    };
    const Case cases[] = {
        {"theDirectoryIsTakenByAFile",
         [](StoreFixture& f) -> std::optional<std::string> {
             // With a plain file where the directory belongs, nothing can be created below that
             // path.
             writeFile(f.file.parent_path(), "not a directory");
             return std::nullopt;
         },
         [](StoreFixture& f) { fs::remove(f.file.parent_path()); }},
        // The damaged file is the only copy of what the user had; with no name left to move it
        // to, it must stay where it is.
        {"aDamagedFileCannotBeMovedAside",
         [](StoreFixture& f) -> std::optional<std::string> {
             writeFile(f.file.parent_path() / "defaults.json.corrupt", "earlier");
             // Together with the plain name this takes the suffixes 1 to 1000, which leaves the
             // store no name to try. Unblocking frees the last of them.
             for (int n = 1; n <= 1000; ++n) {
                 writeFile(f.file.parent_path() / ("defaults.json.corrupt." + std::to_string(n)),
                           "earlier");
             }
             writeFile(f.file, "{\"autoHide\": tru");
             return "{\"autoHide\": tru";
         },
         [](StoreFixture& f) { fs::remove(f.file.parent_path() / "defaults.json.corrupt.1000"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(directory);
        fs::create_directories(directory);
        log.lines.clear();
        const std::optional<std::string> before = c.block(*this);
        JsonDefaultsStore store(file, log);
        Fakes::FakeEnvironment environment;
        Settings settings(store, environment);
        EXPECT_TRUE(settings.autoHide());
        // Counted from here because reading a damaged file may already have logged something.
        const std::size_t linesBefore = log.lines.size();

        settings.setAutoHide(false);
        EXPECT_FALSE(settings.autoHide());
        settings.setHotKeyCode(40);
        settings.setHotKeyModifiers(256);
        // Flipping the flag back and forth makes five refused writes in all and shows that the
        // latest value wins, not the first one held back.
        settings.setAutoHide(true);
        settings.setAutoHide(false);
        EXPECT_FALSE(settings.autoHide());
        EXPECT_EQ(settings.hotKeyCode(), 40u);
        EXPECT_EQ(store.value("hotKeyModifiers"), StoredValue(std::int64_t{256}));
        EXPECT_EQ(store.value("absent"), std::nullopt);
        EXPECT_EQ(log.lines.size() - linesBefore, 5u) << "one line per refused write";
        if (before) {
            EXPECT_EQ(readFile(file), *before);
        } else {
            EXPECT_FALSE(fs::is_regular_file(file));
        }

        c.unblock(*this);
        // Only the URL is set here, yet this one write has to bring along the three settings held
        // back before.
        settings.setServerURL("https://example.com");
        const auto written = nlohmann::json::parse(readFile(file), nullptr, false);
        EXPECT_EQ(written, (nlohmann::json{{"autoHide", false},
                                           {"hotKeyCode", 40},
                                           {"hotKeyModifiers", 256},
                                           {"serverURL", "https://example.com"}}));
        EXPECT_EQ(log.lines.size() - linesBefore, before ? 6u : 5u)
            << "only the damaged file's move is logged once writing works again";
        if (before) {
            EXPECT_EQ(readFile(file.parent_path() / "defaults.json.corrupt.1000"), *before);
        }
        EXPECT_EQ(JsonDefaultsStore(file, log).value("hotKeyCode"), StoredValue(std::int64_t{40}));
    }
}

// A text far longer than any setting (a pasted page, say) holds for the session but stays out of
// the file, which the next start must still be able to read whole.
TEST_F(StoreFixture, AValueTooLongForTheFileHoldsForTheSessionAndTheRestIsWritten) {
    JsonDefaultsStore store(file, log);
    Fakes::FakeEnvironment environment;
    Settings settings(store, environment);
    settings.setServerURL("https://example.com");
    // Over 2 MiB, while the store reads at most 1 MiB.
    const std::string pasted = "https://example.com/" + std::string(2 * 1024 * 1024, 'a');
    settings.setServerURL(pasted);
    settings.setAutoHide(false);

    EXPECT_EQ(settings.serverURL(), pasted);
    // One line in all: the long value is still held in memory when autoHide is written, but it is
    // not reported again.
    EXPECT_EQ(log.lines.size(), 1u);
    JsonDefaultsStore reread(file, log);
    // The file keeps the last URL that fitted, so a restart goes back to that and not to the
    // default.
    EXPECT_EQ(reread.value("serverURL"), StoredValue(std::string("https://example.com")));
    EXPECT_EQ(reread.value("autoHide"), StoredValue(false));
    EXPECT_LT(fs::file_size(file), 4096u);
}

// A writer killed at any moment leaves either the previous file or the new one, never a mix.
TEST_F(StoreFixture, AKillDuringAWriteLeavesAWholeFile) {
    // The payload shares the file with the counter, so each new generation has 200000 bytes to
    // carry along and a kill has more time to land in the middle of a write.
    const std::string big(200000, 'x');
    {
        JsonDefaultsStore store(file, log);
        store.setValue("generation", std::int64_t{0});
        store.setValue("payload", big);
    }
    for (int round = 0; round < 12; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Fakes::RecordingLog childLog;
            JsonDefaultsStore store(file, childLog);
            // The loop has no end, so the child writes until it is killed and never runs on into
            // the parent's code.
            for (std::int64_t generation = 1;; ++generation) {
                store.setValue("generation", generation);
            }
        }
        // The wait grows from 3 ms in round 0 to 21.7 ms in round 11, so the kills fall at
        // different points of the child's work.
        std::this_thread::sleep_for(std::chrono::microseconds(3000 + round * 1700));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);

        const auto json = nlohmann::json::parse(readFile(file), nullptr, false);
        ASSERT_TRUE(json.is_object()) << "round " << round;
        EXPECT_EQ(json["payload"], big);
        // How far the child got varies from run to run, so only the kind of the counter is
        // checked.
        EXPECT_TRUE(json["generation"].is_number_integer());
    }
    // A new store must still open normally amid whatever the twelve killed writers left in the
    // directory.
    JsonDefaultsStore survivor(file, log);
    EXPECT_EQ(survivor.value("payload"), StoredValue(big));
}

TEST(StandardPath, FollowsXdgConfigHomeAndIgnoresRelativeValues) {
    const std::pair<std::optional<std::string>, const char*> cases[] = {
        {"/tmp/cfg", "/tmp/cfg/lumaro/defaults.json"},
        {"", "/home/trader/.config/lumaro/defaults.json"},
        {"relative/dir", "/home/trader/.config/lumaro/defaults.json"},
        {std::nullopt, "/home/trader/.config/lumaro/defaults.json"},
    };
    for (const auto& [value, expected] : cases) {
        Fakes::FakeEnvironment environment;
        environment.variables["HOME"] = "/home/trader";
        // Without a value the variable stays unset, which is a different input from the empty
        // string in the second case.
        if (value) {
            environment.variables["XDG_CONFIG_HOME"] = *value;
        }
        EXPECT_EQ(JsonDefaultsStore::standardPath(environment), fs::path(expected))
            << value.value_or("(unset)");
    }
}

}  // namespace
}  // namespace Corvanta
