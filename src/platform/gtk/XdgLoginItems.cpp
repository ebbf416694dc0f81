/*
 * Starts the program at login by means of a desktop entry in the user's autostart directory. The
 * entry file is the whole state: registering writes it, unregistering deletes it, and the status
 * is read from it afresh at each call, so changes made by the desktop or the user count at once.
 * Both changing methods return nothing on success and an error text on failure.
 */
#include "platform/gtk/XdgLoginItems.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>

#include <unistd.h>

#include "platform/PrivateFile.hpp"
#include "platform/gtk/XdgDirectories.hpp"

namespace Corvanta {

namespace {

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Whether the entry's main group says Hidden=true, which is how desktops switch an autostart
// entry off without deleting it.
bool isHidden(std::istream& file) {
    std::string line;
    bool inMainGroup = false;
    while (std::getline(file, line)) {
        // Trimming also removes the carriage return of files with CRLF line ends, so a line
        // "Hidden = true" matches there as well.
        const std::string text = trimmed(line);
        if (!text.empty() && text.front() == '[') {
            inMainGroup = text == "[Desktop Entry]";
            continue;
        }
        const auto equals = text.find('=');
        if (inMainGroup && equals != std::string::npos &&
            trimmed(text.substr(0, equals)) == "Hidden") {
            // The first Hidden key of the main group decides, and the value is case-sensitive.
            return trimmed(text.substr(equals + 1)) == "true";
        }
    }
    return false;
}

std::string describe(int error) {
    return std::strerror(error);
}

}  // namespace

// Escapes in two layers, which a reader undoes in reverse: quoting for the command line, then the
// escapes of the file format. For /opt/a$b the first gives "/opt/a\$b" in quotes, and the second
// doubles the backslash to "/opt/a\\$b". The order matters, because the backslashes added by
// quoting need doubling too.
std::string desktopExecArgument(const std::string& path) {
    static constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string argument;
    if (path.find_first_of(reserved) == std::string::npos) {
        argument = path;
    } else {
        argument = "\"";
        for (const char c : path) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') {
                argument += '\\';
            }
            argument += c;
        }
        argument += '"';
    }
    // Then the escapes of every string value, and the field codes' percent sign.
    std::string value;
    for (const char c : argument) {
        switch (c) {
            case '\\':
                value += "\\\\";
                break;
            case '\n':
                value += "\\n";
                break;
            case '\t':
                value += "\\t";
                break;
            case '\r':
                value += "\\r";
                break;
            // A percent sign alone does not call for quotes: /opt/50% becomes /opt/50%% and stays
            // bare.
            case '%':
                value += "%%";
                break;
            default:
                value += c;
        }
    }
    return value;
}

XdgLoginItems::XdgLoginItems(std::filesystem::path entry, std::filesystem::path executable)
    : entry(std::move(entry)), executable(std::move(executable)) {}

std::filesystem::path XdgLoginItems::standardPath(const Environment& environment) {
    return configHome(environment) / "autostart" / "lumaro.desktop";
}

LoginItemStatus XdgLoginItems::status() const {
    std::ifstream file(entry);
    // An entry that exists but cannot be opened counts as not registered too.
    if (!file) {
        return LoginItemStatus::notRegistered;
    }
    return isHidden(file) ? LoginItemStatus::notRegistered : LoginItemStatus::enabled;
}

std::optional<std::string> XdgLoginItems::registerItem() {
    std::error_code error;
    std::filesystem::create_directories(entry.parent_path(), error);
    if (error) {
        return error.message();
    }
    // The text has no Hidden line, so registering again also switches on an entry that had been
    // hidden.
    const std::string text =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Lumaro\n"
        "Comment=Live koersen en alarmen\n"
        "Exec=" +
        desktopExecArgument(executable.string()) +
        "\n"
        "Icon=lumaro\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n";
    if (const int failure = replaceFileAtomically(entry, text); failure != 0) {
        return describe(failure);
    }
    return std::nullopt;
}

std::optional<std::string> XdgLoginItems::unregisterItem() {
    // An entry that is already gone is the wanted result, so ENOENT counts as success.
    if (::unlink(entry.c_str()) != 0 && errno != ENOENT) {
        return describe(errno);
    }
    return std::nullopt;
}

}  // namespace Corvanta
