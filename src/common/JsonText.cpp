/*
 * Measures JSON nesting in one pass without parsing: a JsonStringTracker filters out string
 * contents, opening brackets raise a running depth, closing ones lower it, and passing limit ends
 * the scan.
 */
#include "common/JsonText.hpp"

#include <algorithm>

namespace Corvanta {

int jsonNestingDepth(std::string_view text, int limit) {
    JsonStringTracker strings;
    int depth = 0;
    int deepest = 0;
    for (const char c : text) {
        if (!strings.outside(c)) {
            continue;
        }
        if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit) {
                return deepest;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

}  // namespace Corvanta
