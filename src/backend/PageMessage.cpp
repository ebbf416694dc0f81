#include "backend/PageMessage.hpp"

namespace Corvanta {

std::optional<nlohmann::json> parsePageMessage(std::string_view text) {
    if (text.size() > maxPageMessageBytes ||
        jsonNestingDepth(text, maxPageMessageDepth) > maxPageMessageDepth) {
        return std::nullopt;
    }
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) {
        return std::nullopt;
    }
    return parsed;
}

std::string sealingScript(std::string_view handlerName, std::string_view secret) {
    const std::string name = nlohmann::json(std::string(handlerName)).dump();
    const std::string sealed = nlohmann::json(std::string(secret)).dump();
    // Everything the wrapper calls later is taken now, before the page's own scripts run, so a
    // page that replaces JSON.stringify, Reflect.apply, queueMicrotask or Function.prototype.call
    // never sees the sealed envelope. A value JSON cannot carry (a cycle, a BigInt) is dropped, as
    // it always was. The messages of one turn of the page's event loop go out together at its end,
    // one JSON text per line (JSON.stringify never writes a raw line break), at most
    // `batchMessages` of them or `batchChars` characters; a longer message goes out alone. The
    // batch is a string built with + alone, which no page script can hook.
    // The engine collects the handler's script object once nothing holds it and makes a new one,
    // without the wrapper, the next time the page asks for it; held from the window, it stays.
    return std::string(
               "(() => {\n"
               "    \"use strict\";\n"
               "    const handlers = window.webkit && window.webkit.messageHandlers;\n"
               "    const handler = handlers && handlers[") +
           name +
           "];\n"
           "    if (!handler) {\n"
           "        return;\n"
           "    }\n"
           "    Object.defineProperty(window, Symbol(), { value: handler });\n"
           "    const post = handler.postMessage;\n"
           "    const stringify = JSON.stringify;\n"
           "    const apply = Reflect.apply;\n"
           "    const defer = window.queueMicrotask;\n"
           "    const secret = " +
           sealed +
           ";\n"
           "    const batchMessages = " +
           std::to_string(sealedBatchMessages) +
           ";\n"
           "    const batchChars = " +
           std::to_string(sealedBatchChars) +
           ";\n"
           "    let batch = \"\";\n"
           "    let count = 0;\n"
           "    const flush = () => {\n"
           "        if (count === 0) {\n"
           "            return;\n"
           "        }\n"
           "        const text = batch;\n"
           "        batch = \"\";\n"
           "        count = 0;\n"
           "        apply(post, handler, [{ " +
           sealedSecretKey + ": secret, " + sealedTextKey +
           ": text }]);\n"
           "    };\n"
           "    Object.defineProperty(handler, \"postMessage\", {\n"
           "        value: function postMessage(message) {\n"
           "            let text;\n"
           "            try {\n"
           "                text = apply(stringify, undefined, [message]);\n"
           "            } catch (error) {\n"
           "                return;\n"
           "            }\n"
           "            if (typeof text !== \"string\") {\n"
           "                return;\n"
           "            }\n"
           "            if (count > 0 && batch.length + 1 + text.length > batchChars) {\n"
           "                flush();\n"
           "            }\n"
           "            batch = count === 0 ? text : batch + \"\\n\" + text;\n"
           "            count += 1;\n"
           "            if (count === 1) {\n"
           "                apply(defer, window, [flush]);\n"
           "            }\n"
           "            if (count >= batchMessages || batch.length >= batchChars) {\n"
           "                flush();\n"
           "            }\n"
           "        },\n"
           "        writable: false,\n"
           "        enumerable: false,\n"
           "        configurable: false,\n"
           "    });\n"
           "})();\n";
}

}  // namespace Corvanta
