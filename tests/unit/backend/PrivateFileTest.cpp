#include "backend/PrivateFile.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "fakes/ReadFile.hpp"

namespace Corvanta {
namespace {

namespace fs = std::filesystem;

using Fakes::readFile;

unsigned modeOf(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

struct PrivateFileFixture : ::testing::Test {
    fs::path directory;
    void SetUp() override {
        char pattern[] = "/tmp/lumaro-file-XXXXXX";
        directory = ::mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(directory); }
};

TEST_F(PrivateFileFixture, WhatIsWrittenIsReadableByTheUserAlone) {
    const fs::path target = directory / "state";
    { std::ofstream(target) << "older, shared"; }
    ::chmod(target.c_str(), 0644);
    PosixPrivateFiles files;
    ASSERT_TRUE(files.replace(target, "state line"));
    EXPECT_EQ(readFile(target), "state line");
    EXPECT_EQ(modeOf(target), 0600u);
}

// In a directory shared with other users, what is already at the name may be someone else's: a
// link to their file, or their file itself (a second name for it shows whether its contents
// were touched). Neither may carry the bytes into their file.
TEST_F(PrivateFileFixture, WhatIsAtTheTargetIsReplacedNeverWrittenIntoOrThrough) {
    const fs::path victim = directory / "victim";
    { std::ofstream(victim) << "precious"; }
    const fs::path linked = directory / "linked";
    fs::create_symlink(victim, linked);
    fs::create_symlink(victim, linked.string() + ".tmp");
    const fs::path theirs = directory / "theirs";
    fs::create_hard_link(victim, theirs);
    for (const fs::path& target : {linked, theirs}) {
        SCOPED_TRACE(target.filename().string());
        ASSERT_EQ(replaceFileAtomically(target, "snapshot"), 0);
        EXPECT_EQ(readFile(target), "snapshot");
        EXPECT_EQ(readFile(victim), "precious");
    }
}

TEST_F(PrivateFileFixture, AFailureIsReportedAndLeavesNoTemporaryFile) {
    const fs::path missing = directory / "no-such-folder" / "snapshot-state.txt";
    EXPECT_EQ(replaceFileAtomically(missing, "x"), ENOENT);
    EXPECT_FALSE(PosixPrivateFiles().replace(missing, "x"));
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
