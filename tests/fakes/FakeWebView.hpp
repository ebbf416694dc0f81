#pragma once

#include <string>
#include <vector>

#include "platform/WebView.hpp"

namespace Corvanta::Fakes {

// Records what the overlay asks of its web view and lets tests play the page's part: post
// messages, finish or fail navigations, answer evaluations.
class FakeWebView : public WebView {
  public:
    void configure(const WebViewConfiguration& c, WebViewCallbacks cb) override {
        configuration = c;
        callbacks = std::move(cb);
        ++configureCount;
    }
    void load(const std::string& url, double timeout) override {
        loads.push_back(url);
        loadTimeout = timeout;
    }
    std::optional<std::string> currentURL() const override { return url; }
    bool isLoading() const override { return loading; }
    void evaluateJavaScript(const std::string& script,
                            std::function<void(const EvaluationResult&)> completion) override {
        evaluations.push_back(script);
        pending.push_back(std::move(completion));
    }
    void takeSnapshot(
        std::function<void(std::optional<Bytes>, std::optional<std::string>)> completion) override {
        snapshotCompletion = std::move(completion);
    }

    // Completes the oldest evaluation that is still waiting.
    void answer(const EvaluationResult& result) {
        auto completion = std::move(pending.front());
        pending.erase(pending.begin());
        if (completion) {
            completion(result);
        }
    }
    void post(const nlohmann::json& body) { callbacks.scriptMessage(body); }
    // The page at the given address has replaced the previous one.
    void commit(const std::string& page) {
        url = page;
        callbacks.didCommit();
    }

    WebViewConfiguration configuration;
    WebViewCallbacks callbacks;
    int configureCount = 0;
    std::vector<std::string> loads;
    double loadTimeout = 0;
    std::optional<std::string> url;
    bool loading = false;
    std::vector<std::string> evaluations;
    std::vector<std::function<void(const EvaluationResult&)>> pending;
    std::function<void(std::optional<Bytes>, std::optional<std::string>)> snapshotCompletion;
};

}  // namespace Corvanta::Fakes
