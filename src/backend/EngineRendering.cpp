/*
 * Decides whether GL is drawn by a GPU or in software, and which web engine features follow from
 * that. glRendererOf reads the environment and passes the values to glRendererFrom, which depends
 * on its arguments alone. engineFeaturesFor then turns such a result into a list of settings.
 */
#include "backend/EngineRendering.hpp"

#include <algorithm>
#include <array>

#include "platform/Environment.hpp"

namespace Corvanta {
namespace {

// Mesa's software rasterisers, as GALLIUM_DRIVER names them.
constexpr std::array<std::string_view, 3> softwareGalliumDrivers{"llvmpipe", "softpipe", "swrast"};

// Unset, empty, "0" and "false" mean no; the comparison is exact, so "FALSE" or "no" still asks
// for software.
bool asksForSoftware(const std::optional<std::string>& alwaysSoftware) {
    return alwaysSoftware && !alwaysSoftware->empty() && *alwaysSoftware != "0" &&
           *alwaysSoftware != "false";
}

}  // namespace

GlRenderer glRendererFrom(const std::optional<std::string>& alwaysSoftware,
                          const std::optional<std::string>& galliumDriver,
                          const std::optional<std::vector<GlDevice>>& devices) {
    if (asksForSoftware(alwaysSoftware)) {
        return GlRenderer::software;
    }
    // The whole value must match a listed name, in lower case.
    if (galliumDriver &&
        std::ranges::find(softwareGalliumDrivers, *galliumDriver) != softwareGalliumDrivers.end()) {
        return GlRenderer::software;
    }
    // One GPU among several devices is enough for hardware. The test for an empty list matters
    // because none_of is true for it, which would turn "no devices listed" into software.
    if (devices && !devices->empty() &&
        std::ranges::none_of(*devices, [](GlDevice device) { return device == GlDevice::gpu; })) {
        return GlRenderer::software;
    }
    return GlRenderer::hardware;
}

GlRenderer glRendererOf(const Environment& environment,
                        const std::optional<std::vector<GlDevice>>& devices) {
    return glRendererFrom(environment.variable("LIBGL_ALWAYS_SOFTWARE"),
                          environment.variable("GALLIUM_DRIVER"), devices);
}

std::vector<EngineFeature> engineFeaturesFor(GlRenderer renderer) {
    std::vector<EngineFeature> features{{"HiddenPageDOMTimerThrottling", false},
                                        {"HiddenPageDOMTimerThrottlingAutoIncreases", false}};
    if (renderer == GlRenderer::software) {
        features.push_back({"AcceleratedDrawing", false});
        features.push_back({"CanvasUsesAcceleratedDrawing", false});
    }
    return features;
}

}  // namespace Corvanta
