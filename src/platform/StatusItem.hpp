#pragma once

#include <functional>
#include <string>

#include "platform/Canvas.hpp"
#include "platform/Menu.hpp"

namespace Corvanta {

// The application's item in the desktop's panel: the drawn glyph with a short text beside it, a
// primary click and a menu on a secondary click.
class StatusItem {
  public:
    virtual ~StatusItem() = default;
    // Puts the item in the panel showing `icon` with `title` beside it and `toolTip` as its help
    // text. `clicked` runs on the main loop for every primary click; the menu needs no click
    // handler, since the item shows it by itself.
    virtual void create(const std::string& title, const std::string& toolTip, const Picture& icon,
                        std::function<void()> clicked) = 0;
    // Replaces the text beside the glyph as a whole.
    virtual void setTitle(const std::string& title) = 0;
    // Replaces the menu as a whole; its entries' actions run on the main loop when chosen.
    virtual void setMenu(const Menu& menu) = 0;
};

}  // namespace Corvanta
