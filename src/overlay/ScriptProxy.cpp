/*
 * Passes each message on while the controller can still be locked and drops it after that; the
 * lock keeps the controller alive during receive.
 */
#include "overlay/ScriptProxy.hpp"

#include "overlay/OverlayController.hpp"

namespace Corvanta {

ScriptProxy::ScriptProxy(std::weak_ptr<OverlayController> target) : target(std::move(target)) {}

void ScriptProxy::didReceiveScriptMessage(const nlohmann::json& body) const {
    if (auto controller = target.lock()) {
        controller->receive(body);
    }
}

}  // namespace Corvanta
