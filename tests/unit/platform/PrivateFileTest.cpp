/*
 * Runs two ways of writing a private file, one replacing it and one writing in place, through the
 * same checks on real files in a temporary folder. Both return 0 or an error number, must leave a
 * file only its owner can read, and must not follow a link at the target.
 */
#include "platform/PrivateFile.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>

#include "fakes/ReadFile.hpp"

namespace Corvanta {
namespace {

namespace fs = std::filesystem;

using Fakes::readFile;

// lstat looks at a link itself, not at what it points to. The mask keeps the special bits too, so
// comparing with 0600 also proves those are clear; if lstat fails, the zeroed struct gives mode 0,
// which fails the comparison.
unsigned modeOf(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

struct PrivateFileFixture : ::testing::Test {
    fs::path directory;
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/lumaro-file-XXXXXX";
        directory = ::mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(directory); }
};

using Writer = std::function<int(const fs::path&, std::string_view)>;

const std::pair<const char*, Writer> writers[] = {
    {"atomic", replaceFileAtomically},
    {"inPlace", writeFilePrivately},
};

TEST_F(PrivateFileFixture, WhatIsWrittenIsReadableByTheUserAlone) {
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        // The file exists beforehand, readable by others and with 13 bytes against the 10 written.
        // A mode applied only on creation, or a missing truncation, would therefore show.
        const fs::path target = directory / name;
        { std::ofstream(target) << "older, shared"; }
        ::chmod(target.c_str(), 0644);
        ASSERT_EQ(write(target, "state line"), 0);
        EXPECT_EQ(readFile(target), "state line");
        EXPECT_EQ(modeOf(target), 0600u);
    }
}

// A link planted at the target, or at any fixed temporary name beside it, must not carry the
// bytes to the file it points at.
TEST_F(PrivateFileFixture, ALinkAtTheTargetIsNeverWrittenThrough) {
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        const fs::path victim = directory / (std::string(name) + "-victim");
        const fs::path target = directory / (std::string(name) + "-target");
        { std::ofstream(victim) << "precious"; }
        fs::create_symlink(victim, target);
        fs::create_symlink(victim, target.string() + ".tmp");
        // The result is not checked: a writer may refuse the link or replace it, as long as the
        // file behind it keeps its content.
        write(target, "snapshot");
        EXPECT_EQ(readFile(victim), "precious");
    }
}

TEST_F(PrivateFileFixture, AFailureIsReportedAndLeavesNoTemporaryFile) {
    const fs::path missing = directory / "no-such-folder" / "snapshot-state.txt";
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        EXPECT_EQ(write(missing, "x"), ENOENT);
    }
    // A file cannot take the place of a directory, so this write fails although its folder exists
    // and could hold a forgotten temporary file. The count below would find one.
    const fs::path asDirectory = directory / "taken";
    fs::create_directory(asDirectory);
    EXPECT_NE(replaceFileAtomically(asDirectory, "x"), 0);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(directory)) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u) << "only the folder itself is left";
}

}  // namespace
}  // namespace Corvanta
