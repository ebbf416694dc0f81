#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "common/Url.hpp"
#include "overlay/GestureGate.hpp"
#include "overlay/GlassLayout.hpp"
#include "overlay/OverlayPanel.hpp"
#include "overlay/PageSession.hpp"
#include "overlay/PlacementMemory.hpp"
#include "overlay/ResizeGrip.hpp"
#include "overlay/Visibility.hpp"
#include "overlay/WindowAnimator.hpp"
#include "platform/BridgeMessage.hpp"
#include "platform/Clock.hpp"
#include "platform/Environment.hpp"
#include "platform/Menu.hpp"
#include "platform/PanelWindow.hpp"
#include "platform/PrivateFiles.hpp"
#include "platform/Screens.hpp"
#include "platform/SystemLog.hpp"
#include "platform/WebView.hpp"
#include "platform/Workspace.hpp"
#include "settings/Settings.hpp"

namespace Corvanta {

// Whether a mode change reaches the page. With `page` the page is told the new mode and asking
// for the mode already in force does nothing; with `none` only the window changes, as when the
// page itself wants another mode (its login screen needs the expanded overlay).
enum class Reload { page, none };

// The floating overlay: its window, the page's panels, where it rests on which display, how it
// opens, closes and resizes. Operations are grouped by concern in the Overlay*.cpp files.
class OverlayController : public std::enable_shared_from_this<OverlayController> {
  public:
    // The desktop services the overlay works through; they outlive it.
    struct Services {
        Settings& settings;
        const Environment& environment;
        const Screens& screens;
        Clock& clock;
        Scheduler& scheduler;
        PanelWindow& window;
        EditingTarget& editing;
        Workspace& workspace;
        WebView& webView;
        SystemLog& log;
        PrivateFiles& files;
        // The editing commands and their keys, which the overlay answers before the page.
        const Menu& editingMenu;
    };

    static constexpr double openDuration = 0.36;
    static constexpr double closeDuration = 0.26;
    static constexpr double firstPanelsTimeout = 6.0;
    static constexpr double wholeSheetDelay = 5.0;
    static constexpr double modeChangeDuration = 0.28;
    static constexpr double loadTimeout = 60.0;
    static constexpr double snapshotDelay = 8.0;
    static constexpr const char* capabilitiesScript =
        "window.cvMacCaps = ['videoSound', 'alarmSounds'];";

    // Builds the overlay and starts loading its page; nothing is shown yet.
    static std::shared_ptr<OverlayController> create(Services services);

    // What the status menu and the application read of the overlay's state.
    OverlayMode mode() const { return placement.mode; }
    Size compactSize() const { return placement.compactSize; }
    Size expandedSize() const { return placement.expandedSize; }
    Visibility visibility() const { return visibilityState; }
    const std::vector<GlassPanel>& glassPanels() const { return layout.panels(); }
    bool showsWholeSheet() const { return layout.showsWholeSheet(); }
    OverlayPanel& panel() { return overlayPanel; }
    const std::vector<std::unique_ptr<ResizeGrip>>& grips() const { return resizeGrips; }

    // Visibility.
    bool isOpen() const;
    void toggle();
    void show();
    void hide();
    void showWhenReady();
    void firstPanelsArrived();
    // A press outside the application at `pressedAt` (media time); one made while the overlay
    // was closed is none of the open overlay's business, however late it is reported.
    void clickedOutside(double pressedAt);
    void contextChanged(const ContextEvent& event);

    // Placement and sizing.
    std::optional<Screen> screenForOpening() const;
    std::optional<Screen> currentScreen() const;
    void restorePlacement(const std::optional<Screen>& screen);
    void storeCurrentSize();
    void savePlacement();

    // The page bridge.
    void receive(const nlohmann::json& body);
    static std::string setModeCall(OverlayMode mode);
    static std::string undoCall(UndoDirection direction);
    static std::string clipCall(const std::string& command);

    // Loading and navigation. A server URL the page cannot come from loads nothing: it is
    // logged and taken as a failed load.
    void load();
    void setMode(OverlayMode requested, Reload reload);
    void didCommitNavigation();
    void didFinishNavigation();
    void didFailNavigation();
    // The page's process is gone: the whole glass sheet shows, and the page is loaded again after
    // pageRestartDelay, a delay that doubles while the page keeps ending soon after each restart.
    void pageProcessEnded();
    PolicyDecision decidePolicy(const NavigationAction& action);

    // Resizing from a grip.
    void resize(ResizeGrip::Corner corner, ResizeGrip::Phase phase, Size delta);

    // Glass.
    void setGlass(const nlohmann::json& rects);
    void showWholeSheet();
    bool isOnPanel(Point point) const;

    // Diagnosis.
    void debugSnapshot(const std::string& prefix);
    static std::string firstStateLine(Rect frame, const WindowDiagnostics& window,
                                      const std::optional<std::string>& url, bool loading);
    static std::string secondStateLine(Rect frame, int level, const std::optional<std::string>& url,
                                       OverlayMode mode);

    std::function<void(const BridgeMessage&)> onNativeMessage;

    static constexpr double pageRestartDelay = 1.0;
    static constexpr double longestPageRestartDelay = 60.0;
    // A restarted page that lives this long resets the delay to its first value.
    static constexpr double pageRestartSettleTime = 30.0;

  private:
    explicit OverlayController(Services services);
    void construct();
    // The wiring steps of construction; every callback they hand out holds the overlay weakly.
    void connectWebView();
    void connectWindow();
    void watchDesktop();
    void scheduleDebugSnapshot();

    void undoPageCall(UndoDirection direction);
    void clipPageCall(const std::string& command, EditingAction fallback);
    // Whether the committed page comes from the configured server's origin.
    bool showsServerPage() const;
    void refuseLoad(const std::string& server);
    void openOutside(const std::string& url);
    double rootHeight() const;
    void changeVisibility(VisibilityEvent event);
    void updateGlass();

    Services services;
    OverlayPanel overlayPanel;
    std::vector<std::unique_ptr<ResizeGrip>> resizeGrips;
    WindowAnimator animator;
    PlacementMemory placement;
    GlassLayout layout;
    // The user's presses and keys in the overlay, which alone let the page open the browser.
    GestureGate gestures;
    // Changed only through `changeVisibility`, so that every change goes through `transition`.
    Visibility visibilityState = Visibility::closed;
    // When the overlay last went from closed to open.
    double openedAt = -std::numeric_limits<double>::infinity();
    Rect resizeStart;
    TaskHandle wholeSheetTimer;
    bool watchingOutsideClicks = false;
    // Where the page in the view came from, where its navigations go, and its restarts.
    PageSession page;
};

}  // namespace Corvanta
