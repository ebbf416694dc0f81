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

// A message the top frame's own handler sends is one text: a secret of the current document,
// then the message's JSON text. Every frame can reach the handler, but only the top frame's
// start-up script knows the secret. One plain text costs the engine less to hand over, and the
// app less to read, than an object holding the two.
//
// The message's JSON text when `posted` begins with `secret` (compared in constant time);
// nothing for anything else, and always nothing while there is no secret.
std::optional<std::string_view> unsealedText(std::string_view posted, std::string_view secret);

// The start-up script that seals the top frame's messages to the handler of that name: it
// replaces the handler's postMessage with one that posts the secret and the message as JSON
// text. The secret stays in the script's closure; nothing the page can reach holds it.
std::string sealingScript(std::string_view handlerName, std::string_view secret);

}  // namespace Corvanta
