#pragma once

#include <string>

namespace Corvanta {

// The system's log. Every line says whose it is: the log puts the application's name in front,
// so callers write only what happened.
class SystemLog {
  public:
    virtual ~SystemLog() = default;
    void log(const std::string& line) { write(prefix + line); }

  protected:
    // Takes a whole line, prefix included.
    virtual void write(const std::string& line) = 0;

  private:
    static constexpr const char* prefix = "Lumaro: ";
};

}  // namespace Corvanta
