#include "backend/PrivateFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace Corvanta {

namespace {

int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// The first error of a sequence of steps wins; later steps still run when they clean up.
int firstOf(int current, int next) {
    return current != 0 ? current : next;
}

int errnoUnless(bool ok) {
    return ok ? 0 : errno;
}

}  // namespace

int replaceFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    const std::filesystem::path directory =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string temporary = (directory / ("." + path.filename().string() + ".XXXXXX")).string();
    // mkstemp creates a new file with O_EXCL and mode 0600: nothing already at that name is used.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return errno;
    }
    int error = errnoUnless(::fchmod(fd, 0600) == 0);
    error = firstOf(error, writeAll(fd, bytes));
    error = firstOf(error, errnoUnless(::fsync(fd) == 0));
    error = firstOf(error, errnoUnless(::close(fd) == 0));
    // rename replaces a link at the target itself; it never writes through it.
    if (error == 0) {
        error = errnoUnless(::rename(temporary.c_str(), path.c_str()) == 0);
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        return error;
    }
    // Make the rename itself durable, so that a power cut cannot bring back the old file.
    const int directoryFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd >= 0) {
        ::fsync(directoryFd);
        ::close(directoryFd);
    }
    return 0;
}

}  // namespace Corvanta
