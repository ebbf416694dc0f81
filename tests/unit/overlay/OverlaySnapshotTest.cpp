#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fakes/OverlayFixture.hpp"
#include "fakes/ReadFile.hpp"

namespace Corvanta {
namespace {

namespace fs = std::filesystem;

using Fakes::readFile;

struct SnapshotFixture : ::testing::Test {
    fs::path directory;
    void SetUp() override {
        char pattern[] = "/tmp/lumaro-snapshot-XXXXXX";
        directory = ::mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(directory); }
};

// In a directory shared with other users, a file already at one of the snapshot's names may be
// someone else's. A second name for each such file shows whether its contents were touched.
TEST_F(SnapshotFixture, FilesAlreadyAtTheSnapshotsNamesAreReplacedNeverWrittenInto) {
    const std::string prefix = (directory / "overlay").string();
    struct Case {
        const char* what;
        bool pictureTaken;
        std::vector<std::string> written;
    };
    const Case cases[] = {
        {"picture taken", true, {"-state.txt", ".png", ".txt"}},
        {"picture failed", false, {"-state.txt", "-error.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& suffix : c.written) {
            const fs::path target = prefix + suffix;
            fs::remove(target);
            fs::remove(target.string() + ".theirs");
            { std::ofstream(target) << "someone else's"; }
            fs::create_hard_link(target, target.string() + ".theirs");
        }
        Fakes::OverlayWorld world;
        world.environment.variables["CV_DEBUG_SNAPSHOT"] = prefix;
        auto overlay = world.makeOverlay();
        world.scheduler.advance(OverlayController::snapshotDelay + 1);
        ASSERT_TRUE(world.webView.snapshotCompletion);
        if (c.pictureTaken) {
            world.webView.snapshotCompletion(Bytes{0x89, 'P', 'N', 'G'}, std::nullopt);
        } else {
            world.webView.snapshotCompletion(std::nullopt, std::string("no picture"));
        }
        for (const std::string& suffix : c.written) {
            const fs::path target = prefix + suffix;
            EXPECT_EQ(readFile(target.string() + ".theirs"), "someone else's") << suffix;
            EXPECT_NE(readFile(target), "someone else's") << suffix;
        }
    }
}

}  // namespace
}  // namespace Corvanta
