#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/StatusItem.hpp"
#include "platform/SystemLog.hpp"

namespace Corvanta {

// The status item as a StatusNotifierItem of our own on the session bus, with its menu published
// beside it. It registers with the panel's watcher once its menu answers, and again whenever a
// new watcher appears, since panels that restart never ask items to come back. Every bus call is
// asynchronous; a desktop without a panel costs one line in the log.
class SniStatusItem : public StatusItem {
  public:
    explicit SniStatusItem(SystemLog& log);
    ~SniStatusItem() override;
    SniStatusItem(const SniStatusItem&) = delete;
    SniStatusItem& operator=(const SniStatusItem&) = delete;

    void create(const std::string& title, const std::string& toolTip, const Picture& icon,
                std::function<void()> clicked) override;
    void setTitle(const std::string& title) override;
    void setMenu(const Menu& menu) override;

    // Runs on the main loop for every request from the panel that comes from the user working
    // the item: a click, a menu being opened, an entry chosen. A press the desktop reports on
    // the panel can so be told apart from one elsewhere.
    void setInteractionObserver(std::function<void()> observer);

    // What outlives the item in the bus's callbacks; they hold it only weakly.
    struct State;

  private:
    std::shared_ptr<State> state;
};

}  // namespace Corvanta
