#pragma once

#include <nlohmann/json.hpp>

namespace Corvanta {

// One message posted by the page: a JSON object whose "type" text names it.
using BridgeMessage = nlohmann::json;

}  // namespace Corvanta
