/*
 * Writes log lines to syslog as user-level notices.
 */
#include "backend/gtk/Syslog.hpp"

#include <syslog.h>

namespace Corvanta {

Syslog::Syslog() {
    openlog("lumaro", LOG_PERROR, LOG_USER);
}

void Syslog::write(const std::string& line) {
    // The fixed format keeps percent signs in the line literal.
    syslog(LOG_NOTICE, "%s", line.c_str());
}

}  // namespace Corvanta
