#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvanta {

class Environment;

// What the web engine's GL draws with. Without a GPU, Mesa rasterises GL in software, and the
// engine's default of painting page tiles and 2D canvases through GL then costs many times what
// painting them on the CPU does: a chart canvas redrawn a few times a second kept more than a
// core busy.
enum class GlRenderer { hardware, software };

// The GL devices EGL lists, each either a GPU or Mesa's software device.
enum class GlDevice { gpu, software };

// Software when the environment asks Mesa for it (LIBGL_ALWAYS_SOFTWARE set to anything but
// "0" or "false", GALLIUM_DRIVER naming a software rasteriser), or when EGL lists devices and
// none of them is a GPU. When EGL cannot list its devices (no device enumeration, as with some
// vendors' drivers) the GL is taken to be a GPU's: the engine keeps its own defaults.
GlRenderer glRendererFrom(const std::optional<std::string>& alwaysSoftware,
                          const std::optional<std::string>& galliumDriver,
                          const std::optional<std::vector<GlDevice>>& devices);
GlRenderer glRendererOf(const Environment& environment,
                        const std::optional<std::vector<GlDevice>>& devices);

// An engine feature to set, by the engine's own identifier.
struct EngineFeature {
    std::string_view identifier;
    bool enabled;

    bool operator==(const EngineFeature&) const = default;
};

// The features the overlay's web view sets for a renderer. Hidden-page timer throttling is off
// everywhere: the overlay is often hidden, and a page whose timers slow down while it is hidden
// would fall behind the market. With a software renderer tiles and canvases are painted on the
// CPU; only composing the layers still goes through GL.
std::vector<EngineFeature> engineFeaturesFor(GlRenderer renderer);

}  // namespace Corvanta
