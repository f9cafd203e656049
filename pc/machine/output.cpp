/*
 * Writes a block of bytes to a path and hands back 0 or an errno value. output_write first
 * resolves a symbolic link, then lets the kind of target choose the way: a missing or regular file
 * goes through writeReplacing, anything else but a directory through writeInPlace. Both end in
 * writeAndClose, which passes the bytes to output_writeAll.
 */
#include "pc/machine/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

// Some file systems report a failed write only at the close.
int writeAndClose(int fd, const void* data, size_t size) {
    int error = output_writeAll(fd, data, size);
    // The descriptor is closed even after a failed write, whose error is the one kept.
    if (close(fd) != 0 && error == 0) error = errno;
    return error;
}

int writeInPlace(const std::string& path, const void* data, size_t size) {
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    return writeAndClose(fd, data, size);
}

// `mode` is the permission bits the file gets: the old file's, or -1 for
// a new file's (0666 less the umask).
int writeReplacing(const std::string& path, int mode, const void* data, size_t size) {
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a taken name leads to another try; after names 0 to 99 the result is EEXIST.
        if (fd < 0 && (errno != EEXIST || attempt == 99)) return errno;
    }
    // The umask cuts the mode given to open but not this one: under umask 022, an old 0664 would
    // otherwise become 0644.
    if (mode >= 0) fchmod(fd, mode_t(mode));
    int error = writeAndClose(fd, data, size);
    if (error == 0 && rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) unlink(temporary.c_str());
    return error;
}

}  // namespace

int output_folderTakesFiles(const char* folder) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string trial = std::string(folder) + "/.probe" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        int fd = open(trial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            unlink(trial.c_str());
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

int output_writeAll(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t written = write(fd, bytes, size);
        if (written < 0) {
            // An interrupted call wrote nothing, so the same bytes are tried again.
            if (errno == EINTR) continue;
            return errno;
        }
        bytes += written;
        size -= size_t(written);
    }
    return 0;
}

int output_write(const char* path, const void* data, size_t size) {
    std::string target = path;
    struct stat status;
    // A rename onto the link would replace the link itself. A dangling link fails in realpath, and
    // nothing is created.
    if (lstat(path, &status) == 0 && S_ISLNK(status.st_mode)) {
        char* resolved = realpath(path, nullptr);
        if (!resolved) return errno;
        target = resolved;
        free(resolved);
    }
    if (stat(target.c_str(), &status) != 0) return errno == ENOENT ? writeReplacing(target, -1, data, size) : errno;
    if (S_ISDIR(status.st_mode)) return EISDIR;
    if (S_ISREG(status.st_mode)) return writeReplacing(target, int(status.st_mode & 07777), data, size);
    return writeInPlace(target, data, size);
}
