#pragma once

#include <optional>
#include <vector>

#include "backend/EngineRendering.hpp"

namespace Corvanta {

// The GL devices EGL lists, without opening a display or a context (a few milliseconds: Mesa
// reads the DRM devices and adds its software one). No value when EGL cannot list its devices.
std::optional<std::vector<GlDevice>> eglDevices();

}  // namespace Corvanta
