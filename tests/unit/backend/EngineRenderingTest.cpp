/*
 * Checks how the choice between software and hardware GL rendering falls out of two optional
 * environment texts and an optional list of EGL devices. One table of cases runs through
 * glRendererFrom, with the row's description printed on a mismatch. The environment values are
 * passed as arguments, so the test neither reads nor changes the process environment.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "backend/EngineRendering.hpp"

namespace Corvanta {
namespace {

using D = GlDevice;
using R = GlRenderer;

TEST(EngineRendering, TellsASoftwareRendererFromTheEnvironmentAndTheDevicesEglLists) {
    struct Case {
        const char* what;
        std::optional<std::string> alwaysSoftware;
        std::optional<std::string> galliumDriver;
        std::optional<std::vector<GlDevice>> devices;
        GlRenderer expected;
    };
    const std::vector<D> onlySoftware{D::software};
    const std::vector<D> gpuAndSoftware{D::gpu, D::software};
    // Without a variable, only a list holding nothing but the software device gives software: an
    // empty list and nullopt, for devices that could not be listed, both count as hardware. A
    // variable can override a GPU that is present, but 0, false and an empty text leave the
    // decision to the devices.
    const Case cases[] = {
        {"Mesa's software device alone", {}, {}, onlySoftware, R::software},
        {"a GPU beside the software device", {}, {}, gpuAndSoftware, R::hardware},
        {"a GPU alone", {}, {}, std::vector<D>{D::gpu}, R::hardware},
        {"no device listed", {}, {}, std::vector<D>{}, R::hardware},
        {"devices not enumerable", {}, {}, std::nullopt, R::hardware},
        {"LIBGL_ALWAYS_SOFTWARE=1 with a GPU", "1", {}, gpuAndSoftware, R::software},
        {"LIBGL_ALWAYS_SOFTWARE=true, nothing enumerable", "true", {}, std::nullopt, R::software},
        {"LIBGL_ALWAYS_SOFTWARE=0", "0", {}, gpuAndSoftware, R::hardware},
        {"LIBGL_ALWAYS_SOFTWARE=false", "false", {}, gpuAndSoftware, R::hardware},
        {"LIBGL_ALWAYS_SOFTWARE empty", "", {}, gpuAndSoftware, R::hardware},
        {"GALLIUM_DRIVER=llvmpipe", {}, "llvmpipe", gpuAndSoftware, R::software},
        {"GALLIUM_DRIVER=softpipe", {}, "softpipe", gpuAndSoftware, R::software},
        {"GALLIUM_DRIVER naming a GPU driver", {}, "radeonsi", gpuAndSoftware, R::hardware},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(glRendererFrom(c.alwaysSoftware, c.galliumDriver, c.devices), c.expected)
            << c.what;
    }
}

}  // namespace
}  // namespace Corvanta
