// The page bridge end to end: raw text as the page posts it, through the overlay to the
// application, then everything the messages scheduled.
//
// The input is read as the web view reads one sealed hand-over from the page: each line one
// message's JSON text, under the same bounds, so a seed is a short conversation with the page.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "backend/PageMessage.hpp"
#include "fakes/DelegateWorld.hpp"
#include "fakes/OverlayFixture.hpp"

namespace {

using namespace Corvanta;

// The page answers every evaluation it was asked for, as a live page does, with the value that
// says it handled the call.
void answerEvaluations(Fakes::FakeWebView& webView) {
    while (!webView.pending.empty()) {
        webView.answer(EvaluationResult{false, nlohmann::json(true)});
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    Fakes::OverlayWorld overlayWorld;
    Fakes::DelegateWorld appWorld;
    auto overlay = overlayWorld.makeOverlay();
    overlay->onNativeMessage = [&appWorld](const BridgeMessage& message) {
        appWorld.delegate->handle(message);
    };
    // The server's page has loaded and the overlay is open: every message kind has its effect.
    overlayWorld.webView.commit("http://127.0.0.1:8080/overlay?mode=expanded");
    overlayWorld.webView.callbacks.didFinish();
    overlay->show();
    overlayWorld.scheduler.advance(1.0);

    forEachSealedMessage(input, [&](std::string_view text) {
        if (auto body = parsePageMessage(text)) {
            overlayWorld.webView.post(*body);
            answerEvaluations(overlayWorld.webView);
        }
        overlayWorld.scheduler.advance(0.05);
        appWorld.clock.advance(0.05);
    });

    // Long enough for every delay, throttle and animation a message can start to run out.
    overlayWorld.scheduler.advance(120.0);
    appWorld.clock.advance(120.0);
    answerEvaluations(overlayWorld.webView);
    return 0;
}
