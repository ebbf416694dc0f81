#pragma once

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/KeyValueStore.hpp"

namespace Corvanta {

struct WebViewConfiguration {
    // Development mode keeps no cookies or storage between runs.
    bool ephemeralDataStore = false;
    // The name the page posts to: window.webkit.messageHandlers.<name>.postMessage(…).
    std::string messageHandlerName;
    // Runs at document start in the top frame only, before the page's own scripts.
    std::string userScript;
};

enum class NavigationType {
    linkActivated,
    formSubmitted,
    backForward,
    reload,
    formResubmitted,
    other
};

struct NavigationAction {
    std::optional<std::string> url;
    NavigationType type = NavigationType::other;
    // False when the page asked for a new window or tab.
    bool hasTargetFrame = true;
};

enum class PolicyDecision { allow, cancel };

// The outcome of evaluating JavaScript in the page: its value as JSON when it has one.
struct EvaluationResult {
    bool failed = false;
    std::optional<nlohmann::json> value;
};

// What the page's web view tells its owner. Every callback runs on the main thread.
struct WebViewCallbacks {
    // Whatever the top frame's document posted to the handler, converted to JSON (any kind of
    // value). Other frames' messages, and messages larger or deeper than a page message may be
    // (platform/PageMessage.hpp), never arrive.
    std::function<void(const nlohmann::json& body)> scriptMessage;
    // A new page has replaced the previous one; from now on currentURL() names it. Before the
    // commit, currentURL() may already name the page a load is heading to: one the owner asked
    // for, or where a redirect leads.
    std::function<void()> didCommit;
    std::function<void()> didFinish;
    std::function<void()> didFail;
    std::function<PolicyDecision(const NavigationAction&)> decidePolicy;
    // The process that ran the page has ended (it crashed, or ran out of memory): the view shows
    // nothing of the page any more until something is loaded again.
    std::function<void()> pageProcessEnded;
};

class WebView {
  public:
    virtual ~WebView() = default;
    virtual void configure(const WebViewConfiguration& configuration,
                           WebViewCallbacks callbacks) = 0;
    // A page whose request is not answered within timeoutSeconds is stopped and reported as
    // failed; once it has committed, nothing of it is stopped for taking long.
    virtual void load(const std::string& url, double timeoutSeconds) = 0;
    virtual std::optional<std::string> currentURL() const = 0;
    virtual bool isLoading() const = 0;
    virtual void evaluateJavaScript(const std::string& script,
                                    std::function<void(const EvaluationResult&)> completion) = 0;
    // A picture of what the view shows: PNG bytes, or the reason there is none.
    virtual void takeSnapshot(
        std::function<void(std::optional<Bytes> png, std::optional<std::string> error)>
            completion) = 0;
};

}  // namespace Corvanta
