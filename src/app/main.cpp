#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/AppDelegate.hpp"
#include "app/CommandLine.hpp"
#include "app/EditingMenu.hpp"
#include "backend/gtk/GtkPlatform.hpp"

namespace Corvanta {
namespace {

int usageError(const std::string& error) {
    std::fputs((error + "\n").c_str(), stderr);
    std::fputs(CommandLine::usage().c_str(), stderr);
    return CommandLine::usageExitStatus;
}

}  // namespace
}  // namespace Corvanta

int main(int argc, char** argv) {
    using namespace Corvanta;
    // The toolkit's own options first, so that what remains is ours; neither step opens a
    // display or talks to the bus.
    GtkPlatform::takeToolkitOptions(argc, argv);
    const CommandLine line = CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
    switch (line.kind) {
        case CommandLine::Kind::help:
            std::fputs(CommandLine::usage().c_str(), stdout);
            return 0;
        case CommandLine::Kind::version:
            std::fputs(CommandLine::versionLine().c_str(), stdout);
            return 0;
        case CommandLine::Kind::invalid:
            return usageError(line.error);
        case CommandLine::Kind::run:
            break;
    }

    GtkPlatform::StartRefused refused{};
    auto platform = GtkPlatform::create(argc, argv, line.request, refused);
    if (!platform) {
        // A second start has done its job once the running instance has its request; a request
        // to quit has nothing to do when nothing runs.
        return refused == GtkPlatform::StartRefused::alreadyRunning ||
                       refused == GtkPlatform::StartRefused::nothingToQuit
                   ? 0
                   : 1;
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
    platform->onRequest([weak](InstanceRequest request) {
        if (auto alive = weak.lock()) {
            alive->applicationDidReceive(request);
        }
    });
    platform->run([weak, request = line.request] {
        if (auto alive = weak.lock()) {
            alive->applicationDidFinishLaunching(request);
        }
    });
    delegate.reset();
    return 0;
}
