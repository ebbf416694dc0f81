#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "platform/Application.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/SystemLog.hpp"
#include "settings/Settings.hpp"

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
    };

    // What the process activity is for; shown by system tools that list such activities.
    static constexpr const char* activityReason = "Live koersen en alarmen";
    // A user-initiated activity that still lets the system sleep when idle.
    static constexpr std::uint64_t activityOptions = 0x00EFFFFF;

    explicit AppDelegate(Services services);

    // Runs the launch sequence; a second call does nothing.
    void applicationDidFinishLaunching();

    // The main menu with the editing commands.
    static MainMenu editMenu();

    std::map<std::string, double> prices;
    std::chrono::system_clock::time_point lastStatusUpdate =
        std::chrono::system_clock::time_point::min();
    ActivityToken activity;

  private:
    Services services;
    bool launched = false;
};

}  // namespace Corvanta
