/*
 * Checks the command line reader as a pure function from a list of words to a kind, an optional
 * request for the running instance and an error text. One table covers single options,
 * combinations and refusals. A second test ties the usage text to the parser, so the two cannot
 * drift apart for the options it lists.
 */
#include <gtest/gtest.h>

#include <regex>

#include "app/CommandLine.hpp"

namespace Corvanta {
namespace {

using Kind = CommandLine::Kind;

// The table fixes an order of precedence: an unknown word beats help, help beats the version, and
// both beat a request. Two requests together are refused, even when they are the same one twice.
TEST(CommandLine, ReadsEachOptionAndRefusesWhatItDoesNotKnow) {
    struct Case {
        std::vector<std::string> arguments;
        Kind kind;
        std::optional<InstanceRequest> request;
        // Empty when the line is accepted. For an unknown option the text ends with the word
        // exactly as typed, so an empty word leaves nothing after the blank.
        const char* error;
    };
    const Case cases[] = {
        {{}, Kind::run, std::nullopt, ""},
        {{"--toggle"}, Kind::run, InstanceRequest::toggle, ""},
        {{"--show"}, Kind::run, InstanceRequest::show, ""},
        {{"--hide"}, Kind::run, InstanceRequest::hide, ""},
        {{"--preferences"}, Kind::run, InstanceRequest::preferences, ""},
        {{"--quit"}, Kind::run, InstanceRequest::quit, ""},
        {{"--help"}, Kind::help, std::nullopt, ""},
        {{"-h"}, Kind::help, std::nullopt, ""},
        {{"--version"}, Kind::version, std::nullopt, ""},
        // Help and the version are answered whatever else was asked; neither reaches the
        // running instance.
        {{"--quit", "--help"}, Kind::help, std::nullopt, ""},
        {{"--version", "--toggle"}, Kind::version, std::nullopt, ""},
        {{"--version", "--help"}, Kind::help, std::nullopt, ""},
        // Unknown words, near misses and a value where none is taken.
        {{"--bogus"}, Kind::invalid, std::nullopt, "lumaro: onbekende optie: --bogus"},
        {{"toggle"}, Kind::invalid, std::nullopt, "lumaro: onbekende optie: toggle"},
        {{"-t"}, Kind::invalid, std::nullopt, "lumaro: onbekende optie: -t"},
        {{"--Toggle"}, Kind::invalid, std::nullopt, "lumaro: onbekende optie: --Toggle"},
        {{"--toggle=1"}, Kind::invalid, std::nullopt, "lumaro: onbekende optie: --toggle=1"},
        {{"--"}, Kind::invalid, std::nullopt, "lumaro: onbekende optie: --"},
        {{""}, Kind::invalid, std::nullopt, "lumaro: onbekende optie: "},
        // An unknown word is not hidden behind help: the caller's script has a mistake in it.
        {{"--help", "--bogus"}, Kind::invalid, std::nullopt, "lumaro: onbekende optie: --bogus"},
        {{"--show", "--hide"},
         Kind::invalid,
         std::nullopt,
         "lumaro: geef \u00E9\u00E9n optie tegelijk"},
        {{"--toggle", "--toggle"},
         Kind::invalid,
         std::nullopt,
         "lumaro: geef \u00E9\u00E9n optie tegelijk"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& argument : c.arguments) {
            // Brackets keep the words apart in a failure message and make an empty argument
            // visible as [].
            shown += "[" + argument + "]";
        }
        const CommandLine line = CommandLine::parse(c.arguments);
        EXPECT_EQ(line.kind, c.kind) << shown;
        // Help and version rows expect no request, so "--quit --help" must not carry the quit
        // along.
        EXPECT_EQ(line.request, c.request) << shown;
        EXPECT_EQ(line.error, c.error) << shown;
    }
}

TEST(CommandLine, TheUsageNamesEveryOptionAndTheVersionTheProject) {
    const std::string usage = CommandLine::usage();
    EXPECT_TRUE(usage.starts_with("Gebruik: lumaro [OPTIE]\n"));
    EXPECT_TRUE(usage.ends_with("\n"));
    for (const char* option :
         {"--toggle", "--show", "--hide", "--preferences", "--quit", "--help", "--version"}) {
        // The blank after the name makes sure the whole option is found, not the beginning of a
        // longer one.
        EXPECT_NE(usage.find(std::string(option) + " "), std::string::npos) << option;
        EXPECT_NE(CommandLine::parse({option}).kind, Kind::invalid) << option;
    }
    // regex_match has to cover the entire text, so anything before the name, a missing number or a
    // missing line end fails.
    EXPECT_TRUE(std::regex_match(CommandLine::versionLine(),
                                 std::regex("lumaro [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << CommandLine::versionLine();
}

}  // namespace
}  // namespace Corvanta
