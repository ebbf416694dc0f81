#include <memory>

#include "app/AppDelegate.hpp"
#include "app/EditingMenu.hpp"
#include "backend/gtk/GtkPlatform.hpp"

int main(int argc, char** argv) {
    using namespace Corvanta;
    GtkPlatform::StartRefused refused{};
    auto platform = GtkPlatform::create(argc, argv, refused);
    if (!platform) {
        // A second start has done its job once the running instance was asked to toggle its
        // overlay.
        return refused == GtkPlatform::StartRefused::alreadyRunning ? 0 : 1;
    }
    Settings::configureShared(platform->store(), platform->environment());

    auto delegate = std::make_shared<AppDelegate>(AppDelegate::Services{
        Settings::shared(),
        platform->application(),
        platform->notifications(),
        platform->log(),
        [&platform] {
            return OverlayController::create(OverlayController::Services{
                Settings::shared(),
                platform->environment(),
                platform->screens(),
                platform->clock(),
                platform->scheduler(),
                platform->overlayWindow(),
                platform->editing(),
                platform->workspace(),
                platform->webView(),
                platform->log(),
                platform->files(),
                editingMenu(),
            });
        },
        platform->clock(),
        platform->scheduler(),
        platform->statusItem(),
        platform->sound(),
        platform->loginItems(),
        platform->alert(),
        platform->workspace(),
        platform->keyboard(),
        platform->hotKeys(),
        [&platform] { return platform->makePreferencesView(); },
    });
    std::weak_ptr<AppDelegate> weak = delegate;
    platform->onStartedAgain([weak] {
        if (auto alive = weak.lock()) {
            alive->applicationShouldHandleReopen();
        }
    });
    platform->run([weak] {
        if (auto alive = weak.lock()) {
            alive->applicationDidFinishLaunching();
        }
    });
    delegate.reset();
    return 0;
}
