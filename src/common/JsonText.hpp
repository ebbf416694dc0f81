#pragma once

#include <string_view>

namespace Corvanta {

// Follows JSON text one character at a time and tells which characters stand outside every
// string, where brackets nest and numbers begin. A string's own quotes count as inside it.
class JsonStringTracker {
  public:
    // Takes the next character; true when it lies outside every string.
    bool outside(char c) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            return false;
        }
        if (c == '"') {
            inString = true;
            return false;
        }
        return true;
    }

  private:
    bool inString = false;
    bool escaped = false;
};

// How many arrays and objects the deepest value of a JSON text lies inside, counted no further
// than limit + 1. Brackets inside strings do not count.
int jsonNestingDepth(std::string_view text, int limit);

}  // namespace Corvanta
