#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/StatusItem.hpp"

namespace Corvanta::Fakes {

// Keeps every title and menu it is given, oldest first, and clicks like a panel would.
class FakeStatusItem : public StatusItem {
  public:
    void create(const std::string& title, const std::string& text, const Picture& icon,
                std::function<void()> onClick) override {
        record("createStatusItem");
        iconSize = icon.size;
        ++creations;
        titles.push_back(title);
        toolTip = text;
        clicked = std::move(onClick);
    }
    void setTitle(const std::string& title) override { titles.push_back(title); }
    void setMenu(const Menu& menu) override {
        record("setMenu");
        menus.push_back(menu);
    }

    // Chooses the entry titled `title` in the latest menu, as the user would; false when absent.
    bool choose(const std::string& title) const {
        if (menus.empty()) {
            return false;
        }
        for (const MenuEntry& entry : menus.back().entries) {
            if (!entry.isSeparator && entry.title == title && entry.action) {
                auto action = entry.action;
                action();
                return true;
            }
        }
        return false;
    }

    // Where creation and menus are written down among other fakes' calls, when set.
    std::vector<std::string>* journal = nullptr;
    int creations = 0;
    std::vector<std::string> titles;
    std::string toolTip;
    std::optional<Size> iconSize;
    std::function<void()> clicked;
    std::vector<Menu> menus;

  private:
    void record(const char* call) {
        if (journal != nullptr) {
            journal->push_back(call);
        }
    }
};

}  // namespace Corvanta::Fakes
