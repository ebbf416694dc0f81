#include "app/AppDelegate.hpp"

namespace Corvanta {

// Registration of the stored combination arrives with the hot key backend.
void AppDelegate::registerHotKey() {}

}  // namespace Corvanta
