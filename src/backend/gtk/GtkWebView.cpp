/*
 * Shows one WebKit page inside the overlay window and passes what the page does on to the
 * application as callbacks. Nothing exists until `configure` builds the view; before that, loading
 * does nothing and the queries answer with nothing or a failure. From then on WebKit's signals
 * arrive at free functions that share one `State` object with the class: a load starts a time
 * limit, a commit ends it and moves the page's secret on, and script messages are accepted only
 * when sealed with the current secret. Script evaluation and snapshots finish later, in their own
 * completions on the main loop.
 */
#include "backend/gtk/GtkWebView.hpp"

#include <cairo.h>
#include <webkit2/webkit2.h>

#include <sodium.h>

#include <cstdlib>
#include <filesystem>

#include "backend/EngineRendering.hpp"
#include "backend/PageMessage.hpp"
#include "backend/gtk/CallbackBarrier.hpp"
#include "backend/gtk/EglDevices.hpp"
#include "backend/gtk/GtkApplicationServices.hpp"
#include "backend/gtk/GtkOverlayWindow.hpp"
#include "backend/gtk/Holders.hpp"
#include "backend/gtk/XdgDirectories.hpp"

namespace Corvanta {

// What the class and WebKit's C callbacks share. Signal handlers and the load timer hold it as a
// raw pointer, so they must be disconnected or removed before it goes; a pending script evaluation
// holds a weak pointer and can tell that it has gone.
struct GtkWebView::State {
    GtkOverlayWindow& host;
    WebKitWebView* view = nullptr;
    WebViewCallbacks callbacks;
    // Runs for every message taken in, refused and unreadable ones included, so it sees more than
    // `scriptMessage` does.
    std::function<void()> messageObserver;
    // The GLib source of the running time limit, or 0 when there is none; GLib gives no source the
    // number 0.
    guint loadTimer = 0;
    // The page's start-up scripts, sealing and capabilities, as configured.
    std::string handlerName;
    // Kept after `configure` because both scripts are installed anew at every commit.
    std::string userScript;
    // The secret of the document on screen; only messages sealed with it are the top frame's.
    std::string secret;
    // The secret the start-up script now gives the next document that commits.
    std::string nextSecret;
    SystemLog& log;

    State(GtkOverlayWindow& host, SystemLog& log) : host(host), log(log) {}
};

namespace {

using WeakState = std::weak_ptr<GtkWebView::State>;

// The JSON form of a JavaScript value; no value for undefined and for what JSON cannot hold.
std::optional<nlohmann::json> jsonOf(JSCValue* value) {
    if (value == nullptr || jsc_value_is_undefined(value)) {
        return std::nullopt;
    }
    // An indent of 0 gives compact JSON without added line breaks.
    const GText text{jsc_value_to_json(value, 0)};
    if (text == nullptr) {
        return std::nullopt;
    }
    auto parsed = parsePageMessage(text.get());
    return parsed;
}

// 128 random bits as hex, fresh for every document.
std::string freshSecret() {
    // The library asks to be set up before its first use; later calls return at once.
    static const bool ready = sodium_init() >= 0;
    static_cast<void>(ready);
    // 16 bytes are 128 bits; as hex they take 32 characters, and the closing zero makes the buffer
    // 33.
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

// Every frame, cross-origin ones included, can post to the handler, and WebKit does not say
// which frame did. Each committed document gets a new secret that only the top frame's
// start-up script holds, so a message sealed with the current one can only be the top frame's.
void installStartupScripts(GtkWebView::State* state) {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(state->view);
    // WebKit keeps scripts until they are removed, so without this the next document would also
    // receive the sealing script with an older secret. The user script goes too, which is why both
    // are added again below.
    webkit_user_content_manager_remove_all_scripts(manager);
    state->nextSecret = freshSecret();
    const std::string sealing = sealingScript(state->handlerName, state->nextSecret);
    for (const std::string& source : {sealing, state->userScript}) {
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager, script);
        webkit_user_script_unref(script);
    }
}

// Reads a property only if it is already a string; a number or object gives no value rather than
// its text form. The text is taken as bytes with a length, so a zero character inside it does not
// cut it short: "a", zero, "b" comes back as three bytes.
std::optional<std::string> stringProperty(JSCValue* object, const char* name) {
    const GObjectRef<JSCValue> property{jsc_value_object_get_property(object, name)};
    std::optional<std::string> text;
    if (property != nullptr && jsc_value_is_string(property.get())) {
        const GBytesRef bytes{jsc_value_to_string_as_bytes(property.get())};
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
        text = std::string(data != nullptr ? data : "", size);
    }
    return text;
}

// Until the first commit the expected secret is empty, and then nothing matches, not even an empty
// secret sent by a page. The sizes are compared first because `sodium_memcmp` reads the same
// number of bytes from both; it takes equally long wherever they differ, so timing does not tell
// how much of a guess was right.
bool sameSecret(const std::string& given, const std::string& expected) {
    return !expected.empty() && given.size() == expected.size() &&
           sodium_memcmp(given.data(), expected.data(), given.size()) == 0;
}

// The messages a top-frame document sealed, as their JSON texts one per line; nothing for
// anything else.
std::optional<std::string> unsealed(JSCValue* value, const std::string& expected) {
    // A JavaScript array is an object too, so it has to be turned away separately.
    if (value == nullptr || !jsc_value_is_object(value) || jsc_value_is_array(value)) {
        return std::nullopt;
    }
    const auto given = stringProperty(value, sealedSecretKey);
    // The secret is checked before the text is read, so nothing from an unsealed message gets any
    // further.
    if (!given || !sameSecret(*given, expected)) {
        return std::nullopt;
    }
    return stringProperty(value, sealedTextKey);
}

// Runs work for the application through `guardCallback`, with one shared label for everything that
// concerns the page.
template <typename F>
void guarded(F&& work) {
    guardCallback("afhandeling van de pagina", std::forward<F>(work));
}

NavigationType navigationTypeOf(WebKitNavigationType type) {
    switch (type) {
        case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
            return NavigationType::linkActivated;
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
            return NavigationType::formSubmitted;
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
            return NavigationType::backForward;
        case WEBKIT_NAVIGATION_TYPE_RELOAD:
            return NavigationType::reload;
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
            return NavigationType::formResubmitted;
        // Takes in WebKit's own "other" type as well as any value not named above.
        default:
            return NavigationType::other;
    }
}

// Describes a navigation for `decidePolicy`. `url` is left as it was created when WebKit gives no
// request or an empty address, so the receiver must cope with its absence.
NavigationAction actionOf(WebKitNavigationAction* navigation, bool hasTargetFrame) {
    NavigationAction action;
    action.hasTargetFrame = hasTargetFrame;
    action.type = navigationTypeOf(webkit_navigation_action_get_navigation_type(navigation));
    if (WebKitURIRequest* request = webkit_navigation_action_get_request(navigation)) {
        if (const char* uri = webkit_uri_request_get_uri(request); uri != nullptr && uri[0] != 0) {
            action.url = uri;
        }
    }
    return action;
}

// One post from the page can carry several messages. A post that fails the secret check counts as
// one call to the observer; an accepted post counts once for each message in it, and a message
// that does not parse is counted but not delivered.
void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* state = static_cast<GtkWebView::State*>(data);
    const auto batch = unsealed(webkit_javascript_result_get_js_value(result), state->secret);
    if (!batch) {
        if (state->messageObserver) {
            state->messageObserver();
        }
        return;
    }
    forEachSealedMessage(*batch, [state](std::string_view text) {
        if (state->messageObserver) {
            state->messageObserver();
        }
        const auto body = parsePageMessage(text);
        if (body && state->callbacks.scriptMessage) {
            guarded([&] { state->callbacks.scriptMessage(*body); });
        }
    });
}

// May be called at any time, also when no limit runs. The number is cleared with the source,
// because removing a source a second time makes GLib complain and could hit a newer one that
// reuses the number.
void stopLoadTimer(GtkWebView::State* state) {
    if (state->loadTimer != 0) {
        g_source_remove(state->loadTimer);
        state->loadTimer = 0;
    }
}

// A load replaced by a newer one before it was answered is reported failed and finished only
// after the newer one has started, while the view is loading again. Its end is not the end of
// the request the time limit now watches.
void stopLoadTimerUnlessReplaced(WebKitWebView* view, GtkWebView::State* state) {
    if (!webkit_web_view_is_loading(view)) {
        stopLoadTimer(state);
    }
}

void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* state = static_cast<GtkWebView::State*>(data);
    if (event == WEBKIT_LOAD_COMMITTED) {
        // The request has been answered; the time limit is for that answer alone. Images,
        // fonts, fetches and event streams of the live page go on as long as they need.
        stopLoadTimer(state);
        // The new document was given the next secret as it was made, before WebKit reported it
        // here; what is installed now is for the document after it.
        state->secret = state->nextSecret;
        // The order matters, since this call overwrites `nextSecret`. With A on screen and B
        // handed out, a commit makes B current and then C the next; the other way round, C would
        // be expected while the document seals with B, and all its messages would be refused.
        installStartupScripts(state);
        if (state->callbacks.didCommit) {
            guarded(state->callbacks.didCommit);
        }
    } else if (event == WEBKIT_LOAD_FINISHED) {
        // WebKit reports a load as finished after it has failed too, so `didFinish` can follow
        // `didFail` for the same load.
        stopLoadTimerUnlessReplaced(view, state);
        if (state->callbacks.didFinish) {
            guarded(state->callbacks.didFinish);
        }
    }
}

gboolean onLoadFailed(WebKitWebView* view, WebKitLoadEvent, gchar*, GError*, gpointer data) {
    auto* state = static_cast<GtkWebView::State*>(data);
    stopLoadTimerUnlessReplaced(view, state);
    if (state->callbacks.didFail) {
        guarded(state->callbacks.didFail);
    }
    // No error page of WebKit's own: the overlay shows its glass sheet instead.
    return TRUE;
}

void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                            gpointer data) {
    auto* state = static_cast<GtkWebView::State*>(data);
    // Here the limit stops without asking whether the view is loading: the process that would have
    // shown the answer is gone.
    stopLoadTimer(state);
    const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "te veel geheugen"
                      : reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API   ? "gestopt"
                                                                         : "vastgelopen";
    state->log.log(std::string("het proces van de pagina is beëindigd (") + why +
                   "); de pagina wordt opnieuw geladen");
    // No load is started here; what happens to the page now is up to this callback.
    if (state->callbacks.pageProcessEnded) {
        guarded(state->callbacks.pageProcessEnded);
    }
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer data) {
    // Other decisions, such as those about a response, are left to WebKit's default handling by
    // returning FALSE.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    auto* state = static_cast<GtkWebView::State*>(data);
    WebKitNavigationAction* navigation = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    // A new-window action is by definition one without a frame to land in, so the type of decision
    // settles `hasTargetFrame`.
    const NavigationAction action =
        actionOf(navigation, type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION);
    // Stays at allow when no callback is set or when it gives no verdict.
    PolicyDecision verdict = PolicyDecision::allow;
    if (state->callbacks.decidePolicy) {
        guarded([&] { verdict = state->callbacks.decidePolicy(action); });
    }
    if (verdict == PolicyDecision::allow) {
        webkit_policy_decision_use(decision);
    } else {
        webkit_policy_decision_ignore(decision);
    }
    // TRUE tells WebKit that the decision has been made and that its own handler must not make
    // another.
    return TRUE;
}

// window.open arrives here rather than as a new-window policy decision; no new view is made.
GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* navigation, gpointer data) {
    auto* state = static_cast<GtkWebView::State*>(data);
    // The callback is told of the request, so it can act on the address itself, but its verdict is
    // not used: returning null refuses the new view whatever it says.
    if (state->callbacks.decidePolicy) {
        const NavigationAction action = actionOf(navigation, /*hasTargetFrame=*/false);
        guarded([&] { state->callbacks.decidePolicy(action); });
    }
    return nullptr;
}

// Sets the features the renderer calls for; one the engine does not know (renamed in a newer
// version) is named in the log rather than skipped in silence.
void setEngineFeatures(WebKitSettings* settings, GlRenderer renderer, SystemLog& log) {
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (const EngineFeature& wanted : engineFeaturesFor(renderer)) {
        bool known = false;
        // Stops at the first match, because `known` is part of the loop's condition.
        for (gsize i = 0; i < webkit_feature_list_get_length(features) && !known; ++i) {
            WebKitFeature* feature = webkit_feature_list_get(features, i);
            if (wanted.identifier == webkit_feature_get_identifier(feature)) {
                webkit_settings_set_feature_enabled(settings, feature,
                                                    wanted.enabled ? TRUE : FALSE);
                known = true;
            }
        }
        if (!known) {
            log.log("de web-engine kent de instelling " + std::string{wanted.identifier} + " niet");
        }
    }
    // The list belongs to the caller and is released here; the features in it are only borrowed,
    // so none may be used after this.
    webkit_feature_list_unref(features);
}

const char* editingCommand(EditingAction action) {
    switch (action) {
        case EditingAction::undo:
            return WEBKIT_EDITING_COMMAND_UNDO;
        case EditingAction::redo:
            return WEBKIT_EDITING_COMMAND_REDO;
        case EditingAction::cut:
            return WEBKIT_EDITING_COMMAND_CUT;
        case EditingAction::copy:
            return WEBKIT_EDITING_COMMAND_COPY;
        case EditingAction::paste:
            return WEBKIT_EDITING_COMMAND_PASTE;
        case EditingAction::selectAll:
            return WEBKIT_EDITING_COMMAND_SELECT_ALL;
    }
    // Reached only by a value outside the actions listed above.
    return WEBKIT_EDITING_COMMAND_UNDO;
}

}  // namespace

GtkWebView::GtkWebView(GtkOverlayWindow& host, GtkEditingTarget& editing,
                       const Environment& environment, SystemLog& log)
    : environment(environment), state(std::make_shared<State>(host, log)) {
    // The handler captures nothing, so it does not depend on this object's lifetime. It looks at
    // the widget with the focus and gives no value when that is not a web view, which sets "not
    // mine" apart from "done". True means the command was passed to WebKit, not that it changed
    // anything in the page.
    editing.addHandler([](GtkWidget* focus, EditingAction action) -> std::optional<bool> {
        if (!WEBKIT_IS_WEB_VIEW(focus)) {
            return std::nullopt;
        }
        webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(focus), editingCommand(action));
        return true;
    });
}

// The widget was handed to the host and may live longer than this object, so everything that holds
// the raw state pointer is cut loose first: the timer, then the handlers on the view, then the one
// on its content manager. Handlers are found by their data pointer, so a new signal connected with
// `state.get()` on either of these is covered as well.
GtkWebView::~GtkWebView() {
    stopLoadTimer(state.get());
    if (state->view != nullptr) {
        g_signal_handlers_disconnect_by_data(state->view, state.get());
        if (WebKitUserContentManager* manager =
                webkit_web_view_get_user_content_manager(state->view)) {
            g_signal_handlers_disconnect_by_data(manager, state.get());
        }
    }
}

void GtkWebView::configure(const WebViewConfiguration& configuration, WebViewCallbacks callbacks) {
    // The view is built once; a second call changes nothing and its callbacks are dropped.
    if (state->view != nullptr) {
        return;
    }
    state->callbacks = std::move(callbacks);

    GObjectRef<WebKitWebsiteDataManager> data;
    // An ephemeral store keeps cookies and site data in memory only. Otherwise they go to
    // `lumaro/web` under the data and cache directories, and cookies need a file of their own
    // because WebKit does not save them by default.
    if (configuration.ephemeralDataStore) {
        data.reset(webkit_website_data_manager_new_ephemeral());
    } else {
        const std::filesystem::path base = dataHome(environment) / "lumaro" / "web";
        const std::filesystem::path cache = cacheHome(environment) / "lumaro" / "web";
        data.reset(webkit_website_data_manager_new("base-data-directory", base.c_str(),
                                                   "base-cache-directory", cache.c_str(), nullptr));
        // A directory that cannot be created does not stop the set-up; the error is dropped.
        std::error_code ignored;
        std::filesystem::create_directories(base, ignored);
        webkit_cookie_manager_set_persistent_storage(
            webkit_website_data_manager_get_cookie_manager(data.get()),
            (base / "cookies.sqlite").c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    }
    const GObjectRef<WebKitWebContext> context{
        webkit_web_context_new_with_website_data_manager(data.get())};

    const GObjectRef<WebKitUserContentManager> manager{webkit_user_content_manager_new()};
    const std::string signal = "script-message-received::" + configuration.messageHandlerName;
    // The handler is connected before the name is registered, so no message can arrive with nobody
    // listening. The name is also the detail of the signal, so the two must be the same text.
    g_signal_connect(manager.get(), signal.c_str(), G_CALLBACK(onScriptMessage), state.get());
    webkit_user_content_manager_register_script_message_handler(
        manager.get(), configuration.messageHandlerName.c_str());
    state->handlerName = configuration.messageHandlerName;
    state->userScript = configuration.userScript;

    // The context and the content manager can only be given while the view is being made, hence
    // `g_object_new` with properties.
    state->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                               "user-content-manager", manager.get(), nullptr));
    // Needs the view, the handler name and the user script, all set just above, and must come
    // before the first load. It fills only `nextSecret`; `secret` stays empty until the first
    // commit.
    installStartupScripts(state.get());

    // Alpha 0 lets whatever lies behind the view show through where the page paints nothing.
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(state->view, &clear);
    WebKitSettings* settings = webkit_web_view_get_settings(state->view);
    setEngineFeatures(settings, glRendererOf(environment, eglDevices()), state->log);
    webkit_settings_set_enable_developer_extras(settings, FALSE);

    g_signal_connect(state->view, "load-changed", G_CALLBACK(onLoadChanged), state.get());
    g_signal_connect(state->view, "load-failed", G_CALLBACK(onLoadFailed), state.get());
    g_signal_connect(state->view, "decide-policy", G_CALLBACK(onDecidePolicy), state.get());
    g_signal_connect(state->view, "create", G_CALLBACK(onCreate), state.get());
    g_signal_connect(state->view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated),
                     state.get());

    // Comes last, so the view enters the window with its scripts, settings and handlers in place.
    state->host.setContent(GTK_WIDGET(state->view));
}

// Replaces any earlier observer, and may be called before or after `configure`.
void GtkWebView::setMessageObserver(std::function<void()> observer) {
    state->messageObserver = std::move(observer);
}

// Starts a load and a limit on the wait for its answer. The limit counts in whole seconds: 7.9 is
// cut to 7. The limit of an earlier load goes first, because `loadTimer` has room for just one
// source.
void GtkWebView::load(const std::string& url, double timeoutSeconds) {
    if (state->view == nullptr) {
        return;
    }
    stopLoadTimer(state.get());
    webkit_web_view_load_uri(state->view, url.c_str());
    // WebKit has no per-request timeout; a page whose request has not been answered in time is
    // stopped, which reports it as failed.
    state->loadTimer = g_timeout_add_seconds_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(timeoutSeconds),
        [](gpointer data) -> gboolean {
            auto* s = static_cast<State*>(data);
            // Cleared before loading is stopped. Stopping reports a failure, whose handler may
            // call `stopLoadTimer`, and that must not remove the source now running; returning
            // `G_SOURCE_REMOVE` ends it.
            s->loadTimer = 0;
            if (webkit_web_view_is_loading(s->view)) {
                webkit_web_view_stop_loading(s->view);
            }
            return G_SOURCE_REMOVE;
        },
        state.get(), nullptr);
}

std::optional<std::string> GtkWebView::currentURL() const {
    if (state->view == nullptr) {
        return std::nullopt;
    }
    const char* uri = webkit_web_view_get_uri(state->view);
    // A view that has not loaded anything has no address; an empty one is treated the same way.
    if (uri == nullptr || uri[0] == 0) {
        return std::nullopt;
    }
    return std::string(uri);
}

bool GtkWebView::isLoading() const {
    return state->view != nullptr && webkit_web_view_is_loading(state->view);
}

void GtkWebView::evaluateJavaScript(const std::string& script,
                                    std::function<void(const EvaluationResult&)> completion) {
    // Without a view the completion still runs, as a failure, and does so before this call returns
    // rather than later from the main loop.
    if (state->view == nullptr) {
        if (completion) {
            completion(EvaluationResult{true, std::nullopt});
        }
        return;
    }
    using Pending = std::pair<WeakState, std::function<void(const EvaluationResult&)>>;
    // Travels through WebKit's C interface as a bare pointer. The completion below takes it back
    // into a `unique_ptr` first, so it is freed on every path.
    auto* pending = new Pending(state, std::move(completion));
    webkit_web_view_evaluate_javascript(
        state->view, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> call(static_cast<Pending*>(data));
            GError* error = nullptr;
            const GObjectRef<JSCValue> value{webkit_web_view_evaluate_javascript_finish(
                WEBKIT_WEB_VIEW(source), result, &error)};
            g_clear_error(&error);
            guarded([&] {
                EvaluationResult outcome;
                // No value means the evaluation failed, for instance because the script threw. A
                // script that ends in undefined did succeed: `failed` is not set and `value` is
                // empty.
                if (value == nullptr) {
                    outcome.failed = true;
                } else {
                    outcome.value = jsonOf(value.get());
                }
                // When the `GtkWebView` was destroyed while the script ran, its state has expired
                // and the result is dropped, so the completion must not be relied on to run.
                if (call->second && !call->first.expired()) {
                    call->second(outcome);
                }
            });
        },
        pending);
}

void GtkWebView::takeSnapshot(
    std::function<void(std::optional<Bytes> png, std::optional<std::string> error)> completion) {
    if (state->view == nullptr) {
        completion(std::nullopt, std::string("no web view"));
        return;
    }
    using Pending = std::function<void(std::optional<Bytes>, std::optional<std::string>)>;
    // Captures only the part of the page in view, and keeps its transparency instead of painting a
    // background behind it.
    webkit_web_view_get_snapshot(
        state->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND,
        nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> done(static_cast<Pending*>(data));
            GError* error = nullptr;
            const CairoSurface surface{
                webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error)};
            std::optional<std::string> message;
            if (error != nullptr) {
                message = error->message;
                g_clear_error(&error);
            }
            std::optional<Bytes> png;
            if (surface != nullptr) {
                Bytes bytes;
                // Cairo delivers the PNG in pieces of its own choosing, so each is added to the
                // end of the buffer. The lambda captures nothing, as a C function pointer
                // requires; the buffer comes in through `closure`.
                const auto append = [](void* closure, const unsigned char* chunk,
                                       unsigned int length) -> cairo_status_t {
                    auto* out = static_cast<Bytes*>(closure);
                    out->insert(out->end(), chunk, chunk + length);
                    return CAIRO_STATUS_SUCCESS;
                };
                // The bytes are handed over only after the whole image has been written, so a
                // partial PNG is not passed on.
                if (cairo_surface_write_to_png_stream(surface.get(), append, &bytes) ==
                    CAIRO_STATUS_SUCCESS) {
                    png = std::move(bytes);
                }
            }
            guarded([&] { (*done)(std::move(png), std::move(message)); });
        },
        new Pending(std::move(completion)));
}

}  // namespace Corvanta
