#pragma once

#include <limits>
#include <map>
#include <string>

#include "platform/Clock.hpp"
#include "platform/StatusItem.hpp"

namespace Corvanta {

// The prices beside the status glyph: the latest one of each symbol the page sent, written into
// the item's title at most once per interval, so a page that streams prices cannot keep the
// panel redrawing.
class StatusTicker {
  public:
    static constexpr double interval = 0.8;

    StatusTicker(Clock& clock, StatusItem& statusItem) : clock(clock), statusItem(statusItem) {}

    void setPrice(const std::string& symbol, double price) { latestPrices[symbol] = price; }
    const std::map<std::string, double>& prices() const { return latestPrices; }

    // Rewrites the title from the latest prices, unless the last rewrite is less than an
    // interval ago. A skipped rewrite is not made up for later: the next price brings it.
    void update();

  private:
    Clock& clock;
    StatusItem& statusItem;
    std::map<std::string, double> latestPrices;
    // Media time of the last title rewrite; the distant past lets the first call through.
    double lastUpdate = -std::numeric_limits<double>::infinity();
};

}  // namespace Corvanta
