#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/JsonText.hpp"

namespace Corvanta {

// What the page may post to the app in one message. Real messages are a few hundred bytes and
// three levels deep; the bounds leave ample room and keep a hostile page from making the app
// allocate or recurse without limit.
inline constexpr std::size_t maxPageMessageBytes = 1024 * 1024;
inline constexpr int maxPageMessageDepth = 64;

// The value a page message's JSON text stands for; nothing when the text is longer or nested
// deeper than the bounds above, which are checked before any parsing, or is not JSON.
std::optional<nlohmann::json> parsePageMessage(std::string_view text);

// A message the top frame's own handler sends carries a secret of the current document beside
// the message's JSON text; every frame can reach the handler, but only the top frame's start-up
// script knows the secret.
inline constexpr const char* sealedSecretKey = "lumaroSecret";
inline constexpr const char* sealedTextKey = "lumaroMessage";

// The start-up script that seals the top frame's messages to the handler of that name: it
// replaces the handler's postMessage with one that posts the message as JSON text beside the
// secret. The secret stays in the script's closure; nothing the page can reach holds it.
std::string sealingScript(std::string_view handlerName, std::string_view secret);

}  // namespace Corvanta
