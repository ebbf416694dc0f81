#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/StatusMenu.hpp"
#include "app/StatusTicker.hpp"
#include "hotkey/HotKey.hpp"
#include "overlay/OverlayController.hpp"
#include "platform/Application.hpp"
#include "platform/BridgeMessage.hpp"
#include "platform/Clock.hpp"
#include "platform/HotKeyBackend.hpp"
#include "platform/InstanceRequest.hpp"
#include "platform/KeyboardLayout.hpp"
#include "platform/LoginItems.hpp"
#include "platform/ModalAlert.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/PreferencesView.hpp"
#include "platform/SoundDevice.hpp"
#include "platform/StatusItem.hpp"
#include "platform/SystemLog.hpp"
#include "platform/Workspace.hpp"
#include "preferences/PreferencesWindow.hpp"
#include "settings/Settings.hpp"
#include "sound/AlertSound.hpp"

namespace Corvanta {

// The application's owner and launch sequence. Everything it holds lives as long as it does;
// every callback it hands out refers back to it weakly.
class AppDelegate : public std::enable_shared_from_this<AppDelegate> {
  public:
    // The desktop services the delegate works through, owned by main().
    struct Services {
        Settings& settings;
        Application& application;
        NotificationCenter& notifications;
        SystemLog& log;
        // Builds the overlay at its step of the launch.
        std::function<std::shared_ptr<OverlayController>()> makeOverlay;
        Clock& clock;
        Scheduler& scheduler;
        StatusItem& statusItem;
        SoundDevice& sound;
        LoginItems& loginItems;
        ModalAlert& alert;
        Workspace& workspace;
        KeyboardLayout& keyboard;
        HotKeyBackend& hotKeys;
        // Builds the preferences window's view the first time the user asks for it.
        std::function<std::unique_ptr<PreferencesView>()> makePreferencesView;
    };

    // The pages of the web application the menu opens in the browser, below the server URL.
    static constexpr BrowserLink browserLinks[] = {
        {"Dashboard openen in browser", "/dashboard"},
        {"Chart openen in browser", "/"},
        {"Instellingen openen", "/settings"},
    };
    static constexpr const char* statusToolTip =
        "Klik: openen of verbergen \u00B7 rechtsklik: menu";
    static constexpr const char* loginItemFailure = "Start bij inloggen lukt niet";

    // What the process activity is for; shown by system tools that list such activities.
    static constexpr const char* activityReason = "Live koersen en alarmen";

    explicit AppDelegate(Services services);

    // Runs the launch sequence; a second call does nothing. The overlay opens once its page is
    // ready, unless the start asked for it closed (`hide`) or for the preferences window, which
    // then opens in its place.
    void applicationDidFinishLaunching(std::optional<InstanceRequest> request = std::nullopt);

    // The application was started again while it runs: the overlay opens or closes, as with a
    // click on the item. Before the launch has built it, there is nothing to toggle.
    void applicationShouldHandleReopen();

    // A new start in this session asked the running application for `request`. Before the launch
    // has built the overlay, only `quit` does anything.
    void applicationDidReceive(InstanceRequest request);

    // Registers the combination from the settings; a refusal goes to the log and nothing else
    // changes, so the hot key stays off until a later registration succeeds.
    void registerHotKey();
    static constexpr const char* hotKeyRefused = "sneltoets kon niet worden geregistreerd";

    // The main menu with the editing commands.
    static Menu editMenu();

    // The panel item with its glyph, title and tool tip, and its first menu.
    void setupStatusItem();
    // A primary click on the panel item: opens or closes the overlay.
    void statusClicked();
    // Builds the menu from the state of this moment and hands it to the panel item.
    void rebuildMenu();

    // The menu's actions.
    void toggleOverlay();
    void setCompact();
    void setExpanded();
    void reload();
    void toggleAutoHide();
    void openInBrowser(const std::string& path);
    // Shows the preferences window, built on the first call and kept for the life of the process.
    void openPreferences();
    // Turns starting at login on or off. A refusal shows an alert; while that is open, the entry
    // does nothing.
    void toggleLoginItem();
    void terminate();

    // Acts on one application-level message from the page: prices, signals, sounds and alarms.
    void handle(const BridgeMessage& message);
    // Rewrites the ticker beside the status glyph, at most once per StatusTicker::interval.
    void updateStatusTitle();
    // Posts one notification, with the desktop's default notification sound or silent.
    void notify(const std::string& title, const std::string& body, NotificationSound sound);

    // What the launch built: none before it.
    const std::shared_ptr<OverlayController>& overlay() const { return overlayController; }
    const ActivityToken& activityToken() const { return activity; }
    // The preferences window, once the user has asked for it.
    const std::shared_ptr<PreferencesWindow>& preferencesWindow() const { return preferences; }
    // The latest price of each symbol the page sent.
    const std::map<std::string, double>& prices() const { return ticker.prices(); }

  private:
    // Points the hot key at the overlay, through a weak reference to this delegate.
    void connectHotKey();
    // The desktop named the hot key's combination anew: the menu and the preferences show it.
    void hotKeyRenamed();

    Services services;
    bool launched = false;
    std::shared_ptr<OverlayController> overlayController;
    std::shared_ptr<PreferencesWindow> preferences;
    ActivityToken activity;
    Menu statusMenu;
    StatusTicker ticker{services.clock, services.statusItem};
    // The alert about a refused login-item change is on screen.
    bool loginItemAlertOpen = false;
    AlertSound alertSound{services.sound, services.scheduler};
    // The global combination that opens and closes the overlay; it lives as long as the delegate.
    HotKey hotKey{services.hotKeys, services.scheduler};
};

}  // namespace Corvanta
