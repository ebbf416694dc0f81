#pragma once

#include <string>

namespace Corvanta {

class SystemLog {
  public:
    virtual ~SystemLog() = default;
    virtual void log(const std::string& line) = 0;
};

}  // namespace Corvanta
