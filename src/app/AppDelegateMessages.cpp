#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "app/AppDelegate.hpp"

namespace Corvanta {

namespace {

// The page's values keep their JSON kind: a text of digits is no number, a boolean is no number,
// and a key of the wrong kind counts as absent.
const std::string* textValue(const BridgeMessage& message, const char* key) {
    const auto found = message.find(key);
    if (found == message.end() || !found->is_string()) {
        return nullptr;
    }
    return found->get_ptr<const std::string*>();
}

std::string textOrEmpty(const BridgeMessage& message, const char* key) {
    const std::string* text = textValue(message, key);
    return text != nullptr ? *text : std::string();
}

bool isText(const BridgeMessage& message, const char* key, std::string_view expected) {
    const std::string* text = textValue(message, key);
    return text != nullptr && *text == expected;
}

std::optional<double> numberValue(const BridgeMessage& message, const char* key) {
    const auto found = message.find(key);
    if (found == message.end() || !found->is_number()) {
        return std::nullopt;
    }
    return found->get<double>();
}

// A number with no fractional part that fits 64 signed bits, however the page wrote it (72 and
// 72.0 alike).
std::optional<std::int64_t> wholeNumberValue(const BridgeMessage& message, const char* key) {
    const auto found = message.find(key);
    if (found == message.end()) {
        return std::nullopt;
    }
    if (found->is_number_integer() && !found->is_number_unsigned()) {
        return found->get<std::int64_t>();
    }
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(value);
    }
    if (found->is_number_float()) {
        const double value = found->get<double>();
        // 2^63 itself is one past the largest value, so the upper bound is exclusive.
        constexpr double limit = 9223372036854775808.0;
        if (std::isfinite(value) && std::trunc(value) == value && value >= -limit &&
            value < limit) {
            return static_cast<std::int64_t>(value);
        }
    }
    return std::nullopt;
}

std::optional<bool> booleanValue(const BridgeMessage& message, const char* key) {
    const auto found = message.find(key);
    if (found == message.end() || !found->is_boolean()) {
        return std::nullopt;
    }
    return found->get<bool>();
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
    if (const std::string* wav = textValue(message, "wav")) {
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
    const std::string* type = textValue(message, "type");
    if (type == nullptr) {
        return;
    }

    if (*type == "price") {
        const std::string* symbol = textValue(message, "symbol");
        const std::optional<double> price = numberValue(message, "price");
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
            "Confidence " + std::to_string(wholeNumberValue(message, "confidence").value_or(0));
        notify(title, body, NotificationSound::defaultSound);
    } else if (*type == "sound") {
        playSoundWithFallback(alertSound, message);
    } else if (*type == "videoSound") {
        alertSound.playVideo();
    } else if (*type == "alert") {
        const std::string symbol = shortSymbol(message);
        if (booleanValue(message, "sound") != false) {
            playSoundWithFallback(alertSound, message);
        }
        const std::string* title = textValue(message, "title");
        // The alarm is heard through the application's own sound, so the notification is silent.
        notify(title != nullptr ? *title : "Alarm " + symbol, textOrEmpty(message, "label"),
               NotificationSound::silent);
    }
}

}  // namespace Corvanta
