#include <unicode/numberformatter.h>

#include <optional>
#include <string>
#include <vector>

#include "app/StatusTicker.hpp"

namespace Corvanta {

namespace {

struct TickerEntry {
    const char* symbol;
    const char* prefix;
    icu::number::Precision precision;
};

// Dutch grouping and decimal marks ("67.124", "3.456,7") with ICU's default rounding, half to
// even. No value when ICU cannot render the number.
std::optional<std::string> dutchDecimal(double value, const icu::number::Precision& precision) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString formatted =
        icu::number::NumberFormatter::withLocale(icu::Locale("nl", "NL"))
            .precision(precision)
            .formatDouble(value, status)
            .toString(status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    std::string text;
    formatted.toUTF8String(text);
    return text;
}

}  // namespace

void StatusTicker::update() {
    const double now = clock.mediaTime();
    if (now - lastUpdate <= interval) {
        return;
    }
    lastUpdate = now;

    const TickerEntry ticker[] = {
        {"BTC-USDT", "\u20BF ", icu::number::Precision::maxFraction(0)},
        {"ETH-USDT", "\u039E ", icu::number::Precision::fixedFraction(1)},
    };
    std::vector<std::string> entries;
    for (const TickerEntry& entry : ticker) {
        const auto price = latestPrices.find(entry.symbol);
        if (price == latestPrices.end()) {
            continue;
        }
        entries.push_back(entry.prefix +
                          dutchDecimal(price->second, entry.precision).value_or(std::string()));
    }

    std::string title = " ";
    if (entries.empty()) {
        title += "\u2026";
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        title += (i == 0 ? "" : "  ") + entries[i];
    }
    statusItem.setTitle(title);
}

}  // namespace Corvanta
