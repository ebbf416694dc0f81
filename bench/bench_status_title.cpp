// What the ticker beside the panel glyph costs per price message: the page sends prices as fast
// as its feed does, and the title is rewritten at most once per 0.8 s.
//
// BM_PriceWithinTheInterval: a price that only updates the table (the throttle returns early).
// BM_PriceThatRewritesTheTitle: a price that formats both entries and hands the title over.

#include <benchmark/benchmark.h>

#include <cstdio>

#include "fakes/DelegateWorld.hpp"

namespace {

using namespace Corvanta;

BridgeMessage price(double value, const char* symbol = "BTC-USDT") {
    return {{"type", "price"}, {"symbol", symbol}, {"price", value}};
}

void BM_PriceWithinTheInterval(benchmark::State& state) {
    Fakes::DelegateWorld world;
    // The first rewrite; the clock then stands still.
    world.delegate->handle(price(3456.7, "ETH-USDT"));
    world.delegate->handle(price(67000));
    double value = 67000;
    for (auto _ : state) {
        world.delegate->handle(price(value += 0.5));
    }
    state.counters["titles"] = static_cast<double>(world.statusItem.titles.size());
}
BENCHMARK(BM_PriceWithinTheInterval);

void BM_PriceThatRewritesTheTitle(benchmark::State& state) {
    Fakes::DelegateWorld world;
    world.delegate->handle(price(3456.7, "ETH-USDT"));
    double value = 67000;
    for (auto _ : state) {
        world.clock.advance(1.0);
        world.delegate->handle(price(value += 0.5));
    }
    state.counters["titles"] = static_cast<double>(world.statusItem.titles.size());
}
BENCHMARK(BM_PriceThatRewritesTheTitle);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
