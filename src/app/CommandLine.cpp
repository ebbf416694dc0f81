#include "app/CommandLine.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#ifndef LUMARO_VERSION
#error "LUMARO_VERSION must name the project's version"
#endif

namespace Corvanta {

namespace {

struct RequestOption {
    std::string_view name;
    InstanceRequest request;
};

constexpr std::array<RequestOption, 5> requestOptions{{
    {"--toggle", InstanceRequest::toggle},
    {"--show", InstanceRequest::show},
    {"--hide", InstanceRequest::hide},
    {"--preferences", InstanceRequest::preferences},
    {"--quit", InstanceRequest::quit},
}};

CommandLine invalid(std::string error) {
    CommandLine line;
    line.kind = CommandLine::Kind::invalid;
    line.error = std::move(error);
    return line;
}

}  // namespace

CommandLine CommandLine::parse(const std::vector<std::string>& arguments) {
    bool help = false;
    bool version = false;
    std::vector<InstanceRequest> requests;
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            help = true;
            continue;
        }
        if (argument == "--version") {
            version = true;
            continue;
        }
        const auto* option =
            std::find_if(requestOptions.begin(), requestOptions.end(),
                         [&argument](const RequestOption& o) { return o.name == argument; });
        if (option == requestOptions.end()) {
            return invalid("lumaro: onbekende optie: " + argument);
        }
        requests.push_back(option->request);
    }
    CommandLine line;
    if (help) {
        line.kind = Kind::help;
    } else if (version) {
        line.kind = Kind::version;
    } else if (requests.size() > 1) {
        return invalid("lumaro: geef \u00E9\u00E9n optie tegelijk");
    } else if (!requests.empty()) {
        line.request = requests.front();
    }
    return line;
}

std::string CommandLine::usage() {
    return "Gebruik: lumaro [OPTIE]\n"
           "Live koersen, grafiek en alarmen van het handelsdashboard.\n"
           "Zonder optie start Lumaro; draait het al, dan toont of verbergt het de overlay.\n"
           "\n"
           "  --toggle       overlay tonen of verbergen\n"
           "  --show         overlay tonen\n"
           "  --hide         overlay verbergen\n"
           "  --preferences  voorkeuren openen\n"
           "  --quit         de draaiende Lumaro stoppen\n"
           "  -h, --help     deze hulp tonen\n"
           "  --version      versie tonen\n"
           "\n"
           "De eerste vier starten Lumaro als het nog niet draait; --hide en --preferences\n"
           "dan zonder de overlay te openen.\n";
}

std::string CommandLine::versionLine() {
    return std::string("lumaro ") + LUMARO_VERSION + "\n";
}

}  // namespace Corvanta
