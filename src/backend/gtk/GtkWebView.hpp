#pragma once

#include <functional>
#include <memory>

#include "platform/Environment.hpp"
#include "platform/SystemLog.hpp"
#include "platform/WebView.hpp"

typedef struct _GtkWidget GtkWidget;

namespace Corvanta {

class GtkOverlayWindow;
class GtkEditingTarget;

// The page's view on WebKitGTK: a transparent web view with the bridge's message handler and
// start-up script, cookies kept under $XDG_DATA_HOME/lumaro/web (nothing kept in development
// mode), and timers that keep their pace while the overlay is hidden.
class GtkWebView : public WebView {
  public:
    // The environment names the user's directories for the page's stored data; the log hears of
    // page processes that end.
    GtkWebView(GtkOverlayWindow& host, GtkEditingTarget& editing, const Environment& environment,
               SystemLog& log);
    ~GtkWebView() override;

    void configure(const WebViewConfiguration& configuration, WebViewCallbacks callbacks) override;
    void load(const std::string& url, double timeoutSeconds) override;
    std::optional<std::string> currentURL() const override;
    bool isLoading() const override;
    void evaluateJavaScript(const std::string& script,
                            std::function<void(const EvaluationResult&)> completion) override;
    void takeSnapshot(
        std::function<void(std::optional<Bytes> png, std::optional<std::string> error)> completion)
        override;

    // Runs on the main loop for every message the page posts, before it is read.
    void setMessageObserver(std::function<void()> observer);

    struct State;

  private:
    const Environment& environment;
    std::shared_ptr<State> state;
};

}  // namespace Corvanta
