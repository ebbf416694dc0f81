#pragma once

#include <memory>

#include <nlohmann/json.hpp>

namespace Corvanta {

class OverlayController;

// Hands the page's messages to the overlay while it exists. The web view keeps the proxy; the
// proxy keeps the overlay only weakly, so the view never keeps its owner alive.
class ScriptProxy {
  public:
    explicit ScriptProxy(std::weak_ptr<OverlayController> target);
    void didReceiveScriptMessage(const nlohmann::json& body) const;

  private:
    std::weak_ptr<OverlayController> target;
};

}  // namespace Corvanta
