#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Application.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/SystemLog.hpp"

namespace Corvanta::Fakes {

// One ordered record of calls across several fakes, so tests can check the order of a sequence.
using CallJournal = std::vector<std::string>;

class RecordingLog : public SystemLog {
  public:
    explicit RecordingLog(CallJournal* journal = nullptr) : journal(journal) {}

  protected:
    void write(const std::string& line) override {
        lines.push_back(line);
        if (journal != nullptr) {
            journal->push_back("log: " + line);
        }
    }

  public:
    std::vector<std::string> lines;

  private:
    CallJournal* journal;
};

class FakeApplication : public Application {
  public:
    explicit FakeApplication(CallJournal& journal) : journal(journal) {}
    ActivityToken beginActivity(const std::string& reason) override {
        journal.push_back("beginActivity");
        activityReason = reason;
        auto token = std::make_shared<const int>(0);
        issuedToken = token;
        return token;
    }
    void setMainMenu(const Menu& menu) override {
        journal.push_back("setMainMenu");
        mainMenu = menu;
    }
    void terminate() override { journal.push_back("terminate"); }
    void setKeyInterceptor(std::function<bool(const KeyEvent&)> interceptor) override {
        keyInterceptor = std::move(interceptor);
    }

    // A key press as the desktop delivers it to one of the application's windows: the
    // interceptor first; true when it swallowed the press.
    bool pressKey(const KeyEvent& press) {
        // A copy, as the interceptor may remove itself while it runs.
        const auto interceptor = keyInterceptor;
        return interceptor && interceptor(press);
    }

    std::function<bool(const KeyEvent&)> keyInterceptor;
    std::string activityReason;
    std::weak_ptr<const void> issuedToken;
    std::optional<Menu> mainMenu;

  private:
    CallJournal& journal;
};

class FakeNotificationCenter : public NotificationCenter {
  public:
    explicit FakeNotificationCenter(CallJournal& journal) : journal(journal) {}
    void requestAuthorization() override { journal.push_back("requestAuthorization"); }
    void setIcon(const Picture& icon) override { iconSize = icon.size; }
    void notify(const std::string& title, const std::string& body,
                NotificationSound sound) override {
        journal.push_back("notify");
        posted.push_back({title, body, sound});
    }

    struct Posted {
        std::string title;
        std::string body;
        NotificationSound sound;
        bool operator==(const Posted&) const = default;
    };
    std::vector<Posted> posted;
    std::optional<Size> iconSize;

  private:
    CallJournal& journal;
};

}  // namespace Corvanta::Fakes
