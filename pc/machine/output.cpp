/*
 * Replaces a file only once its new contents are complete. Opening resolves symbolic links, then
 * creates a temporary file beside the final target; the caller writes through the descriptor in
 * OutputFile, and then either closing renames the temporary file over the target or abandoning
 * removes it. An empty temporary name marks a device or pipe written in place, and both endings
 * then skip the rename and the removal. Errors travel back as errno values, 0 meaning success.
 */
#include "pc/machine/output.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

// The file `path` names, its symbolic links followed (a relative target is
// read from the link's folder): 0, or the errno value of what failed.  The
// file itself need not exist yet.
int followLinks(std::string path, std::string* target) {
    // The hop limit ends a ring of links with ELOOP instead of following it forever.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat status;
        // A failed lstat also ends the walk with 0, so a missing file passes as a name to create;
        // output_open's own stat meets whatever else was wrong.
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            *target = path;
            return 0;
        }
        char text[PATH_MAX];
        ssize_t length = readlink(path.c_str(), text, sizeof text);
        if (length < 0) return errno;
        // readlink cuts a long target without saying so, so a full buffer is taken for a cut one.
        if (size_t(length) == sizeof text) return ENAMETOOLONG;
        std::string next(text, size_t(length));
        size_t slash = path.rfind('/');
        if (next[0] != '/' && slash != std::string::npos) next = path.substr(0, slash + 1) + next;
        path = next;
    }
    return ELOOP;
}

}  // namespace

void output_start(void) { signal(SIGXFSZ, SIG_IGN); }

int output_open(const char* path, OutputFile* file) {
    *file = OutputFile{};
    std::string target;
    if (int error = followLinks(path, &target)) return error;
    // The permission bits a new file gets: the old file's, or 0666 less the
    // umask.
    int mode = -1;
    struct stat status;
    if (stat(target.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) return EISDIR;
        if (!S_ISREG(status.st_mode)) {
            int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) return errno;
            file->fd = fd;
            file->path = target;
            return 0;
        }
        mode = int(status.st_mode & 07777);
    } else if (errno != ENOENT) {
        return errno;
    }
    // O_EXCL refuses a name that exists, so a leftover temporary file is not overwritten: the next
    // number is tried, up to 100 names.
    for (int attempt = 0;; ++attempt) {
        std::string temporary = target + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno != EEXIST || attempt == 99) return errno;
            continue;
        }
        // open takes the umask off its mode, so the old file's bits are set afterwards; mode is
        // still -1 for a new file.
        if (mode >= 0) fchmod(fd, mode_t(mode));
        file->fd = fd;
        file->path = target;
        file->temporary = temporary;
        return 0;
    }
}

int output_close(OutputFile* file) {
    // Some file systems report a failed write only at the close.
    int error = close(file->fd) != 0 ? errno : 0;
    file->fd = -1;
    if (!file->temporary.empty()) {
        if (error == 0 && rename(file->temporary.c_str(), file->path.c_str()) != 0) error = errno;
        if (error != 0) unlink(file->temporary.c_str());
        // Cleared so that a later output_abandon finds nothing to remove.
        file->temporary.clear();
    }
    return error;
}

void output_abandon(OutputFile* file) {
    if (file->fd >= 0) close(file->fd);
    file->fd = -1;
    if (!file->temporary.empty()) unlink(file->temporary.c_str());
    file->temporary.clear();
}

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
            // A signal came before any byte was written, so the same bytes are tried again.
            if (errno == EINTR) continue;
            return errno;
        }
        bytes += written;
        size -= size_t(written);
    }
    return 0;
}

int output_write(const char* path, const void* data, size_t size) {
    OutputFile file;
    if (int error = output_open(path, &file)) return error;
    if (int error = output_writeAll(file.fd, data, size)) {
        output_abandon(&file);
        return error;
    }
    return output_close(&file);
}
