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

    // What the session's bus says about the panel's watcher, as it changes: it appeared (again,
    // or a new one), it is gone or the bus cannot be reached, or the watcher there now refused
    // the item. Runs on the main loop.
    enum class WatcherNews { appeared, vanished, refused };
    void setWatcherObserver(std::function<void(WatcherNews)> observer);

    // The item worked through another tray: a primary click, or a request for its menu, which
    // opens as a pop-up at the pointer. Both count as the item's use, as the panel's requests do.
    void activate();
    void contextMenu();

    // What outlives the item in the bus's callbacks; they hold it only weakly.
    struct State;

  private:
    std::shared_ptr<State> state;
};

}  // namespace Corvanta
