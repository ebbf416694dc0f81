#pragma once

#include "platform/SystemLog.hpp"

namespace Corvanta {

// One line to the system journal and, through LOG_PERROR, to standard error.
class Syslog : public SystemLog {
  public:
    Syslog();

  protected:
    void write(const std::string& line) override;
};

}  // namespace Corvanta
