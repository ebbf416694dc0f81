#include "overlay/OverlayController.hpp"

namespace Corvanta {

std::string OverlayController::setModeCall(OverlayMode mode) {
    return "window.cvNative && window.cvNative.setMode('" + std::string(rawValue(mode)) + "')";
}

std::string OverlayController::undoCall(UndoDirection direction) {
    return std::string("(window.cvNative && window.cvNative.undo) ? window.cvNative.undo(") +
           (direction == UndoDirection::redo ? "true" : "false") + ") === true : false";
}

std::string OverlayController::clipCall(const std::string& command) {
    return "(window.cvNative && window.cvNative.clip) ? window.cvNative.clip('" + command +
           "') === true : false";
}

namespace {

// Only the boolean true itself: a page answering "true" or 1 has not handled the key.
bool isExactlyTrue(const EvaluationResult& result) {
    return !result.failed && result.value && result.value->is_boolean() &&
           result.value->get<bool>();
}

}  // namespace

void OverlayController::receive(const nlohmann::json& body) {
    if (!body.is_object()) {
        return;
    }
    const auto type = body.find("type");
    const bool typed = type != body.end() && type->is_string();
    if (typed && *type == "panels") {
        const auto rects = body.find("rects");
        const bool usable =
            rects != body.end() && rects->is_array() &&
            std::all_of(rects->begin(), rects->end(),
                        [](const nlohmann::json& entry) { return entry.is_object(); });
        // The page's list itself, not a copy: a message is walked once, however it is built.
        if (usable) {
            setGlass(*rects);
        } else {
            setGlass(nlohmann::json::array());
        }
        return;
    }
    if (typed && *type == "hide") {
        hide();
        return;
    }
    if (typed && *type == "ready") {
        services.webView.evaluateJavaScript(setModeCall(placement.mode), nullptr);
    }
    // Prices, signals and alarms speak for the user only when they come from the user's server;
    // a page elsewhere that ended up in the overlay must not raise them.
    if (onNativeMessage && showsServerPage()) {
        onNativeMessage(body);
    }
}

void OverlayController::undoPageCall(UndoDirection direction) {
    std::weak_ptr<OverlayController> weak = weak_from_this();
    services.webView.evaluateJavaScript(
        undoCall(direction), [weak, direction](const EvaluationResult& result) {
            auto self = weak.lock();
            if (!self || isExactlyTrue(result)) {
                return;
            }
            self->services.editing.perform(direction == UndoDirection::redo ? EditingAction::redo
                                                                            : EditingAction::undo);
        });
}

void OverlayController::clipPageCall(const std::string& command, EditingAction fallback) {
    std::weak_ptr<OverlayController> weak = weak_from_this();
    services.webView.evaluateJavaScript(clipCall(command),
                                        [weak, fallback](const EvaluationResult& result) {
                                            auto self = weak.lock();
                                            if (!self || isExactlyTrue(result)) {
                                                return;
                                            }
                                            self->services.editing.perform(fallback);
                                        });
}

}  // namespace Corvanta
