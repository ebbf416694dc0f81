#include "backend/gtk/XdgLoginItems.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "backend/gtk/Holders.hpp"
#include "backend/gtk/XdgDirectories.hpp"

namespace Corvanta {

namespace {

constexpr const char* desktopGroup = "Desktop Entry";
constexpr const char* gnomeEnabled = "X-GNOME-Autostart-enabled";

// The entries we write are a few hundred bytes; anything much larger at our name is not ours,
// and reading it whole at every menu rebuild would cost what it is long.
constexpr std::size_t entryLimit = 64 * 1024;

struct KeyFileRelease {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileRelease>;

struct ArgvRelease {
    void operator()(gchar** argv) const { g_strfreev(argv); }
};
using Argv = std::unique_ptr<gchar*, ArgvRelease>;

// A file descriptor, closed with its holder.
class OpenFile {
  public:
    explicit OpenFile(int fd) : fd(fd) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    const int fd;
};

// The entry's bytes when it is a regular file, or a link to one, of at most entryLimit bytes.
// A FIFO would block the open or the read until some writer came, and a device may never end:
// neither is opened at all, and the open does not wait should one take the file's place after
// the check.
std::optional<std::string> readEntry(const std::filesystem::path& path) {
    struct stat found {};
    if (::stat(path.c_str(), &found) != 0 || !S_ISREG(found.st_mode)) {
        return std::nullopt;
    }
    const OpenFile file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (file.fd < 0 || ::fstat(file.fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        return std::nullopt;
    }
    // One byte more than the limit tells a file that is too long from one that just fits.
    std::string text(entryLimit + 1, '\0');
    std::size_t size = 0;
    while (size < text.size()) {
        const ssize_t got = ::read(file.fd, text.data() + size, text.size() - size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        size += static_cast<std::size_t>(got);
    }
    if (size > entryLimit) {
        return std::nullopt;
    }
    text.resize(size);
    return text;
}

// Whether a key of the main group reads as the boolean true; a value that is no boolean does not.
bool isTrue(GKeyFile* file, const char* key) {
    GError* error = nullptr;
    const gboolean value = g_key_file_get_boolean(file, desktopGroup, key, &error);
    if (error != nullptr) {
        g_error_free(error);
        return false;
    }
    return value != FALSE;
}

// The program an Exec line starts, as GLib finds it: field codes expanded (at login there are no
// files or URLs to pass, so only the escaped percent sign is left), then split as a shell would.
std::optional<std::string> program(const std::string& exec) {
    std::string expanded;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] != '%') {
            expanded += exec[i];
        } else if (i + 1 < exec.size() && exec[++i] == '%') {
            expanded += '%';
        }
    }
    gchar** parsed = nullptr;
    if (!g_shell_parse_argv(expanded.c_str(), nullptr, &parsed, nullptr)) {
        return std::nullopt;
    }
    const Argv argv(parsed);
    return std::string(argv.get()[0]);
}

// Whether `name` starts this executable: its path, another path to the same file (a link in a
// bin directory, say), or its bare name, which the desktop looks up in PATH.
bool namesExecutable(const std::string& name, const std::filesystem::path& executable) {
    if (name == executable.string()) {
        return true;
    }
    if (name.find('/') == std::string::npos) {
        return name == executable.filename().string();
    }
    std::error_code error;
    return std::filesystem::equivalent(name, executable, error);
}

// Whether the desktop starts this executable from the entry's text at login. The desktops read
// entries with GLib's key-file rules, so the text is read with them too: an Exec that is not
// UTF-8, for one, is no Exec at all. Entries of earlier versions name the executable the same way
// and so count as ours.
bool startsExecutable(const std::string& text, const std::filesystem::path& executable) {
    const KeyFile file(g_key_file_new());
    if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE,
                                   nullptr) ||
        !g_key_file_has_group(file.get(), desktopGroup)) {
        return false;
    }
    // Hidden=true is how the autostart rules switch an entry off without deleting it;
    // X-GNOME-Autostart-enabled=false is how GNOME's own tools do, and GNOME takes any value of
    // that key other than true as false.
    if (isTrue(file.get(), "Hidden") ||
        (g_key_file_has_key(file.get(), desktopGroup, gnomeEnabled, nullptr) &&
         !isTrue(file.get(), gnomeEnabled))) {
        return false;
    }
    const GText exec(g_key_file_get_string(file.get(), desktopGroup, "Exec", nullptr));
    if (!exec) {
        return false;
    }
    const auto name = program(exec.get());
    return name && namesExecutable(*name, executable);
}

std::string describe(int error) {
    return std::strerror(error);
}

// The alert tells the reason a write failed in the system's own words, as for a removal; GLib
// reports file errors under codes of its own, each named after the errno it came from.
std::string describe(const GError& error) {
    static constexpr std::pair<GFileError, int> reasons[] = {
        {G_FILE_ERROR_EXIST, EEXIST}, {G_FILE_ERROR_ISDIR, EISDIR},
        {G_FILE_ERROR_ACCES, EACCES}, {G_FILE_ERROR_NAMETOOLONG, ENAMETOOLONG},
        {G_FILE_ERROR_NOENT, ENOENT}, {G_FILE_ERROR_NOTDIR, ENOTDIR},
        {G_FILE_ERROR_NXIO, ENXIO},   {G_FILE_ERROR_NODEV, ENODEV},
        {G_FILE_ERROR_ROFS, EROFS},   {G_FILE_ERROR_TXTBSY, ETXTBSY},
        {G_FILE_ERROR_FAULT, EFAULT}, {G_FILE_ERROR_LOOP, ELOOP},
        {G_FILE_ERROR_NOSPC, ENOSPC}, {G_FILE_ERROR_NOMEM, ENOMEM},
        {G_FILE_ERROR_MFILE, EMFILE}, {G_FILE_ERROR_NFILE, ENFILE},
        {G_FILE_ERROR_BADF, EBADF},   {G_FILE_ERROR_INVAL, EINVAL},
        {G_FILE_ERROR_PIPE, EPIPE},   {G_FILE_ERROR_AGAIN, EAGAIN},
        {G_FILE_ERROR_INTR, EINTR},   {G_FILE_ERROR_IO, EIO},
        {G_FILE_ERROR_PERM, EPERM},   {G_FILE_ERROR_NOSYS, ENOSYS},
    };
    if (error.domain == G_FILE_ERROR) {
        for (const auto& [code, number] : reasons) {
            if (error.code == code) {
                return describe(number);
            }
        }
    }
    return error.message;
}

}  // namespace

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
    const auto text = readEntry(entry);
    return text && startsExecutable(*text, executable) ? LoginItemStatus::enabled
                                                       : LoginItemStatus::notRegistered;
}

std::optional<std::string> XdgLoginItems::registerItem() {
    // A desktop entry is UTF-8 text: another path cannot be written into one so that the desktop
    // reads it back.
    const std::string path = executable.string();
    if (!g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr)) {
        return describe(EILSEQ);
    }
    std::error_code madeDirectory;
    std::filesystem::create_directories(entry.parent_path(), madeDirectory);
    if (madeDirectory) {
        return madeDirectory.message();
    }
    const KeyFile file(g_key_file_new());
    g_key_file_set_string(file.get(), desktopGroup, "Type", "Application");
    g_key_file_set_string(file.get(), desktopGroup, "Name", "Lumaro");
    g_key_file_set_string(file.get(), desktopGroup, "Comment", "Live koersen en alarmen");
    // Our own quoting: the Exec line has rules of its own on top of those of every string value.
    g_key_file_set_value(file.get(), desktopGroup, "Exec", desktopExecArgument(path).c_str());
    g_key_file_set_string(file.get(), desktopGroup, "Icon", "lumaro");
    g_key_file_set_boolean(file.get(), desktopGroup, "Terminal", FALSE);
    g_key_file_set_boolean(file.get(), desktopGroup, gnomeEnabled, TRUE);
    gsize size = 0;
    const GText text(g_key_file_to_data(file.get(), &size, nullptr));
    // Replaced in one step, so the desktop never reads half an entry, and a link at the name is
    // replaced rather than written through.
    GError* error = nullptr;
    if (!g_file_set_contents_full(entry.c_str(), text.get(), static_cast<gssize>(size),
                                  static_cast<GFileSetContentsFlags>(
                                      G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE),
                                  0600, &error)) {
        const GErrorHolder failure{error};
        return describe(*failure);
    }
    return std::nullopt;
}

std::optional<std::string> XdgLoginItems::unregisterItem() {
    if (::unlink(entry.c_str()) != 0 && errno != ENOENT) {
        return describe(errno);
    }
    return std::nullopt;
}

}  // namespace Corvanta
