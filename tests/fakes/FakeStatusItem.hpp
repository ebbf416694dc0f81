#pragma once

#include <string>
#include <vector>

#include "platform/StatusItem.hpp"

namespace Corvanta::Fakes {

// Keeps every title it is given, oldest first.
class FakeStatusItem : public StatusItem {
  public:
    void setTitle(const std::string& title) override { titles.push_back(title); }

    std::vector<std::string> titles;
};

}  // namespace Corvanta::Fakes
