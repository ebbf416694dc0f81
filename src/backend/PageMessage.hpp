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

// What the top frame's own handler sends carries a secret of the current document beside the
// JSON texts of the messages; every frame can reach the handler, but only the top frame's
// start-up script knows the secret.
inline constexpr const char* sealedSecretKey = "lumaroSecret";
inline constexpr const char* sealedTextKey = "lumaroMessage";

// The start-up script that seals the top frame's messages to the handler of that name: it
// replaces the handler's postMessage with one that gathers the messages of one turn of the
// page's event loop and posts their JSON texts, one per line, beside the secret. A page that
// posts hundreds of messages at once costs one hand-over instead of hundreds. The secret stays
// in the script's closure; nothing the page can reach holds it.
std::string sealingScript(std::string_view handlerName, std::string_view secret);

// How much one sealed hand-over gathers at most; a single longer message goes alone.
inline constexpr std::size_t sealedBatchMessages = 256;
inline constexpr std::size_t sealedBatchChars = 64 * 1024;

// Calls `each` with every message text of a sealed hand-over, in the order the page posted them.
template <typename F>
void forEachSealedMessage(std::string_view batch, F&& each) {
    while (true) {
        const std::size_t end = batch.find('\n');
        each(batch.substr(0, end));
        if (end == std::string_view::npos) {
            return;
        }
        batch.remove_prefix(end + 1);
    }
}

}  // namespace Corvanta
