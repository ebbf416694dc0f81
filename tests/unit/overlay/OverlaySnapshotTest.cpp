/*
 * Runs the debug snapshot that an environment variable turns on, and checks which files it leaves
 * and what they contain. The variable and the failure flag are set before the overlay is built,
 * the fake clock is moved past the delay, and the test then answers the web view's picture request
 * itself.
 */
#include <gtest/gtest.h>

#include "fakes/OverlayFixture.hpp"

namespace Corvanta {
namespace {

// The snapshot's files go through the private-file seam, which replaces what is at each name; a
// failing write, or a web view that cannot take the picture, leaves the overlay as it was.
TEST(OverlaySnapshot, EachFileGoesToItsNameAndAFailedPictureLeavesAnErrorFile) {
    const std::string prefix = "/tmp/shared/overlay";
    struct Case {
        const char* what;
        bool pictureTaken;
        bool writesFail;
        std::vector<std::string> written;
    };
    // Names are compared in order, and the lists are sorted: '-' comes before '.'. The state file
    // is expected whether or not the picture succeeds.
    const Case cases[] = {
        {"picture taken", true, false, {"-state.txt", ".png", ".txt"}},
        {"picture failed", false, false, {"-error.txt", "-state.txt"}},
        {"nothing can be written", true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fakes::OverlayWorld world;
        world.files.failing = c.writesFail;
        world.environment.variables["CV_DEBUG_SNAPSHOT"] = prefix;
        auto overlay = world.makeOverlay();
        world.scheduler.advance(OverlayController::snapshotDelay + 1);
        // Stops the test here if no picture was requested, since calling an empty completion would
        // throw.
        ASSERT_TRUE(world.webView.snapshotCompletion);
        if (c.pictureTaken) {
            world.webView.snapshotCompletion(Bytes{0x89, 'P', 'N', 'G'}, std::nullopt);
        } else {
            world.webView.snapshotCompletion(std::nullopt, std::string("no picture"));
        }
        std::vector<std::string> names;
        for (const auto& [path, bytes] : world.files.contents) {
            ASSERT_EQ(path.rfind(prefix, 0), 0u) << path;
            names.push_back(path.substr(prefix.size()));
        }
        EXPECT_EQ(names, c.written);
        if (c.pictureTaken && !c.writesFail) {
            // The escape ends at 0x89 because P is not a hex digit, so this is the same four bytes
            // as passed in above.
            EXPECT_EQ(world.files.contents[prefix + ".png"], "\x89PNG");
            EXPECT_EQ(world.files.contents[prefix + "-state.txt"].rfind("frame=", 0), 0u);
        }
        if (!c.pictureTaken) {
            EXPECT_EQ(world.files.contents[prefix + "-error.txt"], "snapshot error: no picture");
        }
    }
}

}  // namespace
}  // namespace Corvanta
