/*
 * Runs XdgLoginItems against real files in a temporary directory, checking both the autostart
 * entry it writes and how it judges entries written by others. A test usually puts something at
 * the fixture's entry path, builds the object with that path and an executable, and compares
 * status() before and after registering. The file is the state they share: status() has to reflect
 * what is there when it is called. registerItem() and unregisterItem() return nothing on success
 * and the reason as text on failure.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "backend/gtk/XdgLoginItems.hpp"

namespace Corvanta {
namespace {

namespace fs = std::filesystem;

struct LoginItemFixture : ::testing::Test {
    // The process id and the test's name keep runs and tests that go on at the same time out of
    // each other's directories.
    fs::path home = fs::temp_directory_path() /
                    ("lumaro-login-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Built from `home`, so it must be declared after it.
    fs::path entry = home / "autostart" / "lumaro.desktop";

    // Only `home` is made here. The autostart directory is left out, so registering in a fresh
    // home has to create it.
    void SetUp() override { fs::create_directories(home); }
    void TearDown() override { fs::remove_all(home); }

    std::string read() const { return readFrom(entry); }
    static std::string readFrom(const fs::path& path) {
        // Opening follows links, so this reads a link's target. A file that is missing or cannot
        // be opened reads as an empty string, the same as an empty file.
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    void write(const std::string& text) const { writeTo(entry, text); }
    static void writeTo(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before the next call looks at it. Like reading, this goes through a link at `path` and
        // replaces its target's text.
        std::ofstream(path) << text;
    }
    void link(const fs::path& target) const {
        fs::create_directories(entry.parent_path());
        fs::create_symlink(target, entry);
    }
};

TEST_F(LoginItemFixture, RegisteringWritesAnEntryForThisExecutableAndRemovingDeletesIt) {
    XdgLoginItems items(entry, "/opt/lumaro/bin/lumaro");
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
    EXPECT_EQ(items.registerItem(), std::nullopt);
    EXPECT_EQ(items.status(), LoginItemStatus::enabled);
    const std::string text = read();
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the text begins with the group header.
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u) << text;
    // The newlines on both sides pin the whole line: a longer key ending in Exec, or arguments
    // after the path, would not match.
    EXPECT_NE(text.find("\nExec=/opt/lumaro/bin/lumaro\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos) << text;
    EXPECT_EQ(items.unregisterItem(), std::nullopt);
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
    EXPECT_EQ(items.unregisterItem(), std::nullopt) << "already gone is not a failure";
}

TEST_F(LoginItemFixture, AnEntryTheUserOrTheDesktopSwitchedOffIsOffAndRegisteringTurnsItOnAgain) {
    struct Case {
        const char* text;
        LoginItemStatus status;
    };
    // The bare `Exec=lumaro` counts as /usr/bin/lumaro, which leaves the switches to decide.
    // Spaces around the equals sign are allowed, a switch in another group has no effect, and the
    // GNOME key is off for `no` as well as `false`.
    const Case cases[] = {
        {"[Desktop Entry]\nExec=lumaro\nHidden=true\n", LoginItemStatus::notRegistered},
        {"[Desktop Entry]\nExec=lumaro\nHidden = true\n", LoginItemStatus::notRegistered},
        {"[Desktop Entry]\nExec=lumaro\nHidden=false\n", LoginItemStatus::enabled},
        {"[Desktop Entry]\nExec=lumaro\n[Other]\nHidden=true\n", LoginItemStatus::enabled},
        // GNOME's own switch, which its tools write instead of Hidden.
        {"[Desktop Entry]\nExec=lumaro\nX-GNOME-Autostart-enabled=false\n",
         LoginItemStatus::notRegistered},
        {"[Desktop Entry]\nExec=lumaro\nX-GNOME-Autostart-enabled = false\n",
         LoginItemStatus::notRegistered},
        {"[Desktop Entry]\nExec=lumaro\nX-GNOME-Autostart-enabled=true\n",
         LoginItemStatus::enabled},
        {"[Desktop Entry]\nExec=lumaro\nX-GNOME-Autostart-enabled=no\n",
         LoginItemStatus::notRegistered},
        {"[Desktop Entry]\nExec=lumaro\n[Other]\nX-GNOME-Autostart-enabled=false\n",
         LoginItemStatus::enabled},
    };
    for (const Case& c : cases) {
        write(c.text);
        XdgLoginItems items(entry, "/usr/bin/lumaro");
        EXPECT_EQ(items.status(), c.status) << c.text;
    }
    // Both switches are off here, so clearing just one of them while registering would leave the
    // item off.
    write("[Desktop Entry]\nExec=lumaro\nHidden=true\nX-GNOME-Autostart-enabled=false\n");
    XdgLoginItems items(entry, "/usr/bin/lumaro");
    EXPECT_EQ(items.registerItem(), std::nullopt);
    EXPECT_EQ(items.status(), LoginItemStatus::enabled);
}

// Only a regular file that starts this executable is on. Whatever else has the entry's name is
// off, and registering puts a real entry in its place without writing to what a link there named.
TEST_F(LoginItemFixture, OnlyARegularFileThatStartsThisExecutableIsOn) {
    const fs::path executable = home / "bin" / "lumaro";
    // The program has to exist as a file, so that the link to it made below can be resolved to the
    // same path.
    writeTo(executable, "#!/bin/sh\n");
    const fs::path executableLink = home / "lumaro-link";
    fs::create_symlink(executable, executableLink);
    const std::string ours =
        "[Desktop Entry]\nType=Application\nName=Lumaro\nExec=" + executable.string() +
        "\nX-GNOME-Autostart-enabled=true\n";
    const fs::path elsewhere = home / "elsewhere.desktop";
    const fs::path directory = home / "directory";
    fs::create_directories(directory);
    // Comment lines, which change nothing, to bring an entry of ours to a given size.
    const auto paddedTo = [&](std::size_t size) {
        std::string text = ours;
        while (text.size() < size) {
            // Each padding line is 80 bytes, so the text ends up to 79 bytes past the size asked
            // for. Asking for 60 KiB gives at most 61519 bytes, below 65536, while asking for 64
            // KiB + 1 gives at least 65537.
            text += "# " + std::string(77, 'x') + "\n";
        }
        return text;
    };

    enum class Registering { replaces, fails };
    struct Case {
        const char* what;
        std::function<void()> make;
        LoginItemStatus status;
        Registering registering = Registering::replaces;
    };
    const LoginItemStatus on = LoginItemStatus::enabled;
    const LoginItemStatus off = LoginItemStatus::notRegistered;
    // A bare program name matches by name alone, but a full path must lead to this executable:
    // `lumaro` is on and /opt/other/lumaro is off. Reading /dev/zero to its end would never
    // finish, so that case also needs status() to stop at the kind of file or at a size.
    const Case cases[] = {
        {"our entry", [&] { write(ours); }, on},
        {"a bare program name, arguments and field codes",
         [&] { write("[Desktop Entry]\nExec=lumaro --quiet %U\n"); }, on},
        {"a link to this executable",
         [&] { write("[Desktop Entry]\nExec=" + executableLink.string() + "\n"); }, on},
        {"a link to an entry of ours",
         [&] {
             writeTo(elsewhere, ours);
             link(elsewhere);
         },
         on},
        {"an entry of ours as long as one can be", [&] { write(paddedTo(60 * 1024)); }, on},
        {"an entry longer than ours can be", [&] { write(paddedTo(64 * 1024 + 1)); }, off},
        {"an empty file", [&] { write(""); }, off},
        {"another program", [&] { write("[Desktop Entry]\nExec=/usr/bin/other\n"); }, off},
        {"another program of the same name",
         [&] { write("[Desktop Entry]\nExec=/opt/other/lumaro\n"); }, off},
        {"no program", [&] { write("[Desktop Entry]\nName=Lumaro\n"); }, off},
        {"the program in another group",
         [&] { write("[Desktop Entry]\nName=Lumaro\n[Desktop Action quiet]\nExec=lumaro\n"); },
         off},
        {"no desktop entry group", [&] { write("[Other]\nExec=lumaro\n"); }, off},
        {"a file desktops cannot read", [&] { write("Exec=lumaro\n"); }, off},
        {"a link to another file",
         [&] {
             writeTo(elsewhere, "[Desktop Entry]\nExec=/usr/bin/other\n");
             link(elsewhere);
         },
         off},
        {"a link to a directory", [&] { link(directory); }, off},
        {"a dangling link", [&] { link(home / "missing"); }, off},
        {"a link to a device", [&] { link("/dev/zero"); }, off},
        {"a FIFO",
         [&] {
             fs::create_directories(entry.parent_path());
             // Opening a FIFO for reading normally blocks until a writer comes, so a status() that
             // simply opened the entry would hang here. A failed assertion leaves only this
             // lambda, not the test.
             ASSERT_EQ(::mkfifo(entry.c_str(), 0600), 0);
         },
         off},
        {"a directory", [&] { fs::create_directories(entry); }, off, Registering::fails},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all() deletes a link itself and not what it names, and also clears the directory
        // a case may have made. Removing `elsewhere` too keeps one case's linked file out of the
        // next.
        fs::remove_all(entry);
        fs::remove(elsewhere);
        c.make();
        // Taken before registering, to compare afterwards. It stays empty in cases that make no
        // linked file, which skips that check.
        const std::string linkedText = fs::exists(elsewhere) ? readFrom(elsewhere) : "";
        XdgLoginItems items(entry, executable);
        EXPECT_EQ(items.status(), c.status);
        if (c.registering == Registering::fails) {
            // The alert names the reason in the system's words, as for any failed write.
            EXPECT_EQ(items.registerItem(), std::string(std::strerror(EISDIR)));
            // The directory is still in the way after the failure, so the item must not claim to
            // be on.
            EXPECT_EQ(items.status(), off);
            continue;
        }
        EXPECT_EQ(items.registerItem(), std::nullopt);
        // symlink_status() does not follow links, so a link left in place fails here even if it
        // leads to a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(entry)));
        EXPECT_EQ(items.status(), on);
        if (!linkedText.empty()) {
            EXPECT_EQ(readFrom(elsewhere), linkedText);
        }
    }
}

// Desktop entries are UTF-8 text: a path that is not cannot be written as one, and GLib reads no
// program from an entry that holds one.
TEST_F(LoginItemFixture, AnExecutableWhosePathIsNotTextCannotBeRegistered) {
    // The byte 0xFF never occurs in valid UTF-8.
    const std::string path =
        "/opt/lu\xff"
        "maro/lumaro";
    XdgLoginItems items(entry, path);
    const auto failure = items.registerItem();
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, std::strerror(EILSEQ));
    // Looks at the name itself, so even a dangling link left behind would be noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(entry)));
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);

    // An entry that already names this very path is off too, although the bytes are the same.
    write("[Desktop Entry]\nExec=" + path + "\n");
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
}

TEST_F(LoginItemFixture, FailuresReportTheSystemsReason) {
    // A file where the autostart directory should be: neither creating nor removing can work.
    std::ofstream(home / "autostart") << "not a directory";
    XdgLoginItems items(entry, "/usr/bin/lumaro");
    const auto registered = items.registerItem();
    ASSERT_TRUE(registered);
    // Leaving out the first letter accepts either capitalisation, and the search allows other
    // words around the reason. Removing must give the bare system text.
    EXPECT_NE(registered->find("ot a directory"), std::string::npos) << *registered;
    const auto removed = items.unregisterItem();
    ASSERT_TRUE(removed);
    EXPECT_EQ(*removed, "Not a directory");
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
}

// The entry written for each path also reads back as one that starts that path.
TEST_F(LoginItemFixture, ExecQuotesAndEscapesPathsAsTheEntryRulesAskAndReadsBack) {
    struct Case {
        const char* path;
        const char* argument;
    };
    // Two layers of escaping add up. Quoting puts a backslash before `$`, a quote, a backtick or a
    // backslash, and the entry's string rules then double each backslash: `$` gets two in the file
    // and a single backslash becomes four. A percent sign is doubled so that it does not start a
    // field code, and needs no quotes.
    const Case cases[] = {
        {"/usr/bin/lumaro", "/usr/bin/lumaro"},
        {"/home/an na/bin/lumaro", "\"/home/an na/bin/lumaro\""},
        {"/opt/$HOME/lumaro", "\"/opt/\\\\$HOME/lumaro\""},
        {"/opt/100%/lumaro", "/opt/100%%/lumaro"},
        {"/opt/a\"b`c\\d", "\"/opt/a\\\\\"b\\\\`c\\\\\\\\d\""},
        {"/opt/new\nline\t/lumaro", "\"/opt/new\\nline\\t/lumaro\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(desktopExecArgument(c.path), c.argument) << c.path;
        // The entry of the case before is still there, so registering must also replace one that
        // names another path.
        XdgLoginItems items(entry, c.path);
        EXPECT_EQ(items.registerItem(), std::nullopt) << c.path;
        EXPECT_EQ(items.status(), LoginItemStatus::enabled) << c.path;
    }
}

}  // namespace
}  // namespace Corvanta
