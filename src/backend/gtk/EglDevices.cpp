/*
 * Sorts the machine's EGL devices into software and hardware ones by each device's extension
 * string, once the client extensions have shown that devices can be enumerated.
 */
#include "backend/gtk/EglDevices.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <array>
#include <string_view>

namespace Corvanta {

std::optional<std::vector<GlDevice>> eglDevices() {
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (clientExtensions == nullptr ||
        std::string_view{clientExtensions}.find("EGL_EXT_device_enumeration") ==
            std::string_view::npos) {
        return std::nullopt;
    }
    // eglGetProcAddress may return a pointer even for a function the library does not support, so
    // the extension check above has to come first.
    const auto queryDevices =
        reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    const auto queryString = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(
        eglGetProcAddress("eglQueryDeviceStringEXT"));
    if (queryDevices == nullptr || queryString == nullptr) {
        return std::nullopt;
    }
    // EGL writes at most 16 devices here and sets count to the number written, which keeps the
    // loop inside the array.
    std::array<EGLDeviceEXT, 16> found{};
    EGLint count = 0;
    if (queryDevices(static_cast<EGLint>(found.size()), found.data(), &count) != EGL_TRUE) {
        return std::nullopt;
    }
    std::vector<GlDevice> devices;
    for (EGLint i = 0; i < count; ++i) {
        const char* extensions = queryString(found.at(static_cast<std::size_t>(i)), EGL_EXTENSIONS);
        // A device without an extension string counts as a GPU.
        const bool software =
            extensions != nullptr &&
            std::string_view{extensions}.find("EGL_MESA_device_software") != std::string_view::npos;
        devices.push_back(software ? GlDevice::software : GlDevice::gpu);
    }
    return devices;
}

}  // namespace Corvanta
