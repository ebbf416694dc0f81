#include <optional>
#include <string>

#include "app/AppDelegate.hpp"
#include "common/JsonFields.hpp"

namespace Corvanta {

namespace {

std::string textOrEmpty(const BridgeMessage& message, const char* key) {
    const std::string* text = textField(message, key);
    return text != nullptr ? *text : std::string();
}

bool isText(const BridgeMessage& message, const char* key, std::string_view expected) {
    const std::string* text = textField(message, key);
    return text != nullptr && *text == expected;
}

// "BTC-USDT" becomes "BTC". One pass from left to right, so a "-USDT" that only forms once
// another is taken out stays.
std::string shortSymbol(const BridgeMessage& message) {
    static constexpr std::string_view quote = "-USDT";
    std::string symbol = textOrEmpty(message, "symbol");
    for (std::size_t at = symbol.find(quote); at != std::string::npos;
         at = symbol.find(quote, at)) {
        symbol.erase(at, quote.size());
    }
    return symbol;
}

// The page's own sound file when it has one that plays, the tone burst otherwise.
void playSoundWithFallback(AlertSound& sounds, const BridgeMessage& message) {
    if (const std::string* wav = textField(message, "wav")) {
        if (sounds.play(*wav)) {
            return;
        }
    }
    const auto direction = isText(message, "direction", "down") ? AlertSound::Direction::down
                                                                : AlertSound::Direction::up;
    const auto strength = isText(message, "tone", "impulse") ? AlertSound::Strength::impulse
                                                             : AlertSound::Strength::plain;
    sounds.play(direction, strength);
}

}  // namespace

void AppDelegate::handle(const BridgeMessage& message) {
    if (!message.is_object() || message.empty()) {
        return;
    }
    const std::string* type = textField(message, "type");
    if (type == nullptr) {
        return;
    }

    if (*type == "price") {
        const std::string* symbol = textField(message, "symbol");
        const std::optional<double> price = numberField(message, "price");
        if (symbol == nullptr || !price) {
            return;
        }
        ticker.setPrice(*symbol, *price);
        updateStatusTitle();
    } else if (*type == "signal") {
        const char* side = isText(message, "side", "long") ? "BUY" : "SELL";
        const std::string title =
            std::string(side) + " " + shortSymbol(message) + " " + textOrEmpty(message, "tf");
        const std::string body =
            "Confidence " + std::to_string(wholeNumberField(message, "confidence").value_or(0));
        notify(title, body, NotificationSound::defaultSound);
    } else if (*type == "sound") {
        playSoundWithFallback(alertSound, message);
    } else if (*type == "videoSound") {
        alertSound.playVideo();
    } else if (*type == "alert") {
        const std::string symbol = shortSymbol(message);
        if (booleanField(message, "sound") != false) {
            playSoundWithFallback(alertSound, message);
        }
        const std::string* title = textField(message, "title");
        // The alarm is heard through the application's own sound, so the notification is silent.
        notify(title != nullptr ? *title : "Alarm " + symbol, textOrEmpty(message, "label"),
               NotificationSound::silent);
    }
}

}  // namespace Corvanta
