#include <charconv>
#include <string_view>

#include "overlay/OverlayController.hpp"

namespace Corvanta {

namespace {

// The shortest text that reads back as the same number: "210", "40.5".
std::string shortest(double value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof(buffer), value).ptr;
    return std::string(buffer, end);
}

// Like `shortest`, but always with a fractional part: "1.0", "0.5".
std::string withFraction(double value) {
    std::string text = shortest(value);
    if (text.find_first_of(".en") == std::string::npos) {
        text += ".0";
    }
    return text;
}

std::string rectText(Rect r) {
    return "{{" + shortest(r.minX()) + ", " + shortest(r.minY()) + "}, {" + shortest(r.size.width) +
           ", " + shortest(r.size.height) + "}}";
}

const char* flag(bool value) {
    return value ? "true" : "false";
}

std::string_view asText(const Bytes& bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

std::string OverlayController::firstStateLine(Rect frame, const WindowDiagnostics& window,
                                              const std::optional<std::string>& url, bool loading) {
    return "frame=" + rectText(frame) + " level=" + std::to_string(floatingWindowLevel) +
           " alpha=" + withFraction(window.alpha) + " visible=" + flag(window.visible) +
           " onActiveSpace=" + flag(window.mapped) + " occlusion=" + flag(window.mapped) +
           " url=" + url.value_or("-") + " loading=" + flag(loading);
}

std::string OverlayController::secondStateLine(Rect frame, int level,
                                               const std::optional<std::string>& url,
                                               OverlayMode mode) {
    return "frame=" + rectText(frame) + " level=" + std::to_string(level) +
           " url=" + url.value_or("-") + " mode=" + std::string(rawValue(mode));
}

// The snapshot holds the server URL and a picture of the user's dashboard, so its files are the
// user's alone, and the prefix may point into a directory shared with other users: each file
// replaces whatever is at its name. Failures are not reported: the snapshot is a diagnostic and
// must never disturb the overlay.
void OverlayController::debugSnapshot(const std::string& prefix) {
    const WindowDiagnostics window = services.window.diagnostics();
    PrivateFiles& files = services.files;
    files.replace(prefix + "-state.txt",
                  firstStateLine(services.window.frame(), window, services.webView.currentURL(),
                                 services.webView.isLoading()));
    std::weak_ptr<OverlayController> weak = weak_from_this();
    services.webView.takeSnapshot([weak, prefix, &files](std::optional<Bytes> png,
                                                         std::optional<std::string> error) {
        if (error) {
            files.replace(prefix + "-error.txt", "snapshot error: " + *error);
        }
        auto self = weak.lock();
        if (!self || !png || png->empty()) {
            return;
        }
        files.replace(prefix + ".png", asText(*png));
        files.replace(prefix + ".txt",
                      secondStateLine(self->services.window.frame(), floatingWindowLevel,
                                      self->services.webView.currentURL(), self->placement.mode));
    });
}

}  // namespace Corvanta
