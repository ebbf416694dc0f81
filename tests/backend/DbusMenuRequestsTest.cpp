/*
 * Feeds menu calls written as GVariant text to DbusMenuRequests::bounded and compares the printed
 * result with the expected text. A row's arguments are parsed into a typed value, passed on with
 * the method name, and the value that comes back is printed again. A null result stands for a call
 * left as it was, which the printing step turns into "unchanged".
 */
#include "backend/gtk/DbusMenuRequests.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/gtk/Holders.hpp"

namespace Corvanta {
namespace {

// The type settles what the text leaves open: the last 0 of an (isvu) tuple becomes a uint32
// without being marked as one.
GVariantRef parsed(const char* type, const std::string& text) {
    GError* error = nullptr;
    GVariant* value = g_variant_parse(G_VARIANT_TYPE(type), text.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(error, nullptr) << text;
    g_clear_error(&error);
    return GVariantRef{g_variant_ref_sink(value)};
}

// Types are left out of the printed text, so an empty string list reads "[]" here although the
// rows write it as "@as []" for the parser.
std::string printed(GVariant* value) {
    if (value == nullptr) {
        return "unchanged";
    }
    const GText text{g_variant_print(value, FALSE)};
    return text.get();
}

// "[1, 2, ...]" with the numbers from `first` to `last`.
std::string numbers(int first, int last) {
    std::string text = "[";
    for (int n = first; n <= last; ++n) {
        text += (n == first ? "" : ", ") + std::to_string(n);
    }
    return text + "]";
}

TEST(DbusMenuRequests, ListsAreCutToTheirFirstEntriesEachOnceAndToPropertyNames) {
    struct Row {
        const char* method;
        const char* type;
        std::string arguments;
        std::string bounded;
    };
    // A shortened list keeps the first of equal entries: [3, 1, 3, 1, 2] becomes [3, 1, 2]. Events
    // count as equal by id and name, so (1, 'clicked', <1>, 5) goes although its data and time
    // differ. Names come back in an order of their own, 'type' before 'label'. In this menu
    // interface an empty name list asks for all properties, so a list without a known name becomes
    // [''] and not [].
    const Row rows[] = {
        // The names a panel asks for, the same again, and what no item carries.
        {"GetLayout", "(iias)", "(0, -1, ['type', 'children-display'])", "unchanged"},
        {"GetLayout", "(iias)", "(0, -1, @as [])", "unchanged"},
        {"GetLayout", "(iias)", "(0, -1, ['label', 'label', 'x-made-up', 'type'])",
         "(0, -1, ['type', 'label'])"},
        {"GetLayout", "(iias)", "(0, -1, ['x-made-up', 'x-made-up'])", "(0, -1, [''])"},
        {"GetGroupProperties", "(aias)", "([1, 2], @as [])", "unchanged"},
        {"GetGroupProperties", "(aias)", "([3, 1, 3, 1, 2], ['label', 'label'])",
         "([3, 1, 2], ['label'])"},
        {"GetGroupProperties", "(aias)", "(" + numbers(1, 100) + ", @as [])",
         "(" + numbers(1, 64) + ", [])"},
        {"AboutToShowGroup", "(ai)", "([0, 0, 0],)", "([0],)"},
        {"EventGroup", "(a(isvu))",
         "([(1, 'clicked', <0>, 0), (1, 'clicked', <1>, 5), (1, 'opened', <0>, 0)],)",
         "([(1, 'clicked', <0>, 0), (1, 'opened', <0>, 0)],)"},
        // Other calls, and calls of another form, which the bus library refuses itself.
        {"Event", "(isvu)", "(1, 'clicked', <0>, 0)", "unchanged"},
        {"GetLayout", "(ii)", "(0, -1)", "unchanged"},
    };
    for (const Row& row : rows) {
        const GVariantRef arguments = parsed(row.type, row.arguments);
        const GVariantRef bounded{DbusMenuRequests::bounded(row.method, arguments.get())};
        EXPECT_EQ(printed(bounded.get()), row.bounded) << row.method << " " << row.arguments;
    }
}

}  // namespace
}  // namespace Corvanta
