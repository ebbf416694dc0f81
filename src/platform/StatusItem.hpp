#pragma once

#include <string>

namespace Corvanta {

// The application's item in the desktop's panel: a drawn glyph with a short text beside it.
class StatusItem {
  public:
    virtual ~StatusItem() = default;
    // Replaces the text beside the glyph as a whole.
    virtual void setTitle(const std::string& title) = 0;
};

}  // namespace Corvanta
