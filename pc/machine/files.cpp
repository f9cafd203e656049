// Files by DOS name: backslash separators, names found without regard to
// case, relative to the DOS current directory; text and binary mode.
#include <dirent.h>
#include <errno.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <strings.h>
#include <vector>

#include "pc/machine/machine.h"

namespace {

// The host folders that stand for DOS's current directory: the one files
// are read from, the one they are written to and removed from, and the
// one that keeps the program's own files (its log).  They differ only for
// an installed program started away from its data, whose own files are
// not the user's to lose; ownFolder is empty when there is no such place.
std::string readFolder, writeFolder, ownFolder;
std::vector<DosFile*> openFiles;  // DOS closes what a program leaves open
FileWait fileWait = nullptr;

// The DOS names a program could not open for reading, first spelling kept,
// and why (errno): named when the run fails.
struct Unopened {
    std::string name;
    int error;
};
std::vector<Unopened> unopened;

constexpr const char* kOwnLog = "debug.log";  // the DOS name of the programs' own file
constexpr int kCtrlZ = 0x1A;
constexpr size_t kBlockBytes = 64 * 1024;

// The entry of `folder` called `name` without regard to case; an exact
// match is taken first.
bool findEntry(const std::string& folder, const std::string& name, std::string& found) {
    struct stat info;
    if (stat((folder + "/" + name).c_str(), &info) == 0) {
        found = name;
        return true;
    }
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    bool ok = false;
    while (dirent* entry = readdir(dir))
        if (strcasecmp(entry->d_name, name.c_str()) == 0) {
            found = entry->d_name;
            ok = true;
            break;
        }
    closedir(dir);
    return ok;
}

// The host path of a DOS name.  Every folder on the way must exist; the last
// part may be missing when `creating`.  A leading backslash starts at the
// DOS directory itself, which stands for the drive's root, so ".." stops
// there as it does at a root.
bool hostPath(const std::string& folder, const char* name, bool creating, std::string& path) {
    if (folder.empty()) return false;
    std::vector<std::string> parts, resolved;
    std::string part;
    for (const char* p = name;; ++p) {
        if (*p == '\\' || *p == '/' || *p == '\0') {
            if (!part.empty() && part != ".") parts.push_back(part);
            part.clear();
            if (*p == '\0') break;
        } else {
            part += *p;
        }
    }
    if (parts.empty()) return false;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i] == "..") {
            if (!resolved.empty()) resolved.pop_back();
        } else {
            std::string here = folder;
            for (const std::string& r : resolved) here += "/" + r;
            std::string found;
            bool last = i + 1 == parts.size();
            if (findEntry(here, parts[i], found)) resolved.push_back(found);
            else if (last && creating) resolved.push_back(parts[i]);
            else return false;
        }
    }
    if (resolved.empty()) return false;
    path = folder;
    for (const std::string& r : resolved) path += "/" + r;
    return true;
}

// Reads the next block; false at the end of the file.
bool fillBlock(DosFile* file) {
    if (!file->block) file->block = new uint8_t[kBlockBytes];
    file->blockPosition = ftell(file->host);
    file->next = file->block;
    file->end = file->block + fread(file->block, 1, kBlockBytes, file->host);
    return file->end != file->next;
}

// The next byte, without taking it; EOF at the end of the file.
int peekByte(DosFile* file) {
    if (file->next == file->end && !fillBlock(file)) return EOF;
    return *file->next;
}

// Puts the host's position back where the reads have come to: anything but
// a read starts there.
void dropReadAhead(DosFile* file) {
    file->blockPosition = -1;
    if (file->next == file->end) return;
    fseek(file->host, -long(file->end - file->next), SEEK_CUR);
    file->next = file->end = nullptr;
}

// A text-mode byte: CR LF reads as LF, Ctrl-Z ends the file (and stays
// unread).
int readTextByte(DosFile* file) {
    if (file->endSeen) return EOF;
    int c = peekByte(file);
    if (c == EOF || c == kCtrlZ) {
        file->endSeen = true;
        return EOF;
    }
    ++file->next;
    if (c == '\r' && peekByte(file) == '\n') {
        ++file->next;
        return '\n';
    }
    return c;
}

// Whether `folder` holds a regular file whose path from it matches
// `pattern` (shell patterns between slashes, letters compared without
// regard to case).
bool holdsFile(const std::string& folder, const std::string& pattern) {
    size_t slash = pattern.find('/');
    std::string part = pattern.substr(0, slash);
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    bool found = false;
    for (dirent* entry; !found && (entry = readdir(dir));) {
        if (fnmatch(part.c_str(), entry->d_name, FNM_CASEFOLD) != 0) continue;
        std::string path = folder + "/" + entry->d_name;
        struct stat info;
        if (stat(path.c_str(), &info) != 0) continue;
        found = slash == std::string::npos ? S_ISREG(info.st_mode)
                                           : S_ISDIR(info.st_mode) && holdsFile(path, pattern.substr(slash + 1));
    }
    closedir(dir);
    return found;
}

// An installed program finds its data folder at PC_DATA_FROM_PROGRAM from
// its own file's folder, whatever the prefix it was installed under.  The
// installation lists there, in PROGRAM.files, the data files the program
// reads (one pattern a line, as holdsFile takes them).  When the current
// folder holds none of them, the data folder is returned; else, and for a
// program with no such list (one of the build's run folder), an empty
// string.  Files decide, not folders: a user's own data folder is not the
// program's.
std::string installedDataFolder() {
    std::string program = files_programFile();
    if (program.empty()) return "";
    size_t slash = program.rfind('/');
    std::string folder = program.substr(0, slash + 1) + PC_DATA_FROM_PROGRAM;
    std::ifstream list(folder + "/" + program.substr(slash + 1) + ".files");
    if (!list) return "";
    for (std::string line; std::getline(list, line);)
        if (!line.empty() && holdsFile(".", line)) return "";
    return folder;
}

// The per-user folder of the programs' own files (the XDG state folder).
std::string stateFolder() {
    const char* state = getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return std::string(state) + "/qb7";
    const char* home = getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/state/qb7";
    return "";
}

// Makes `folder` and the folders above it that are missing, for the user
// alone.
void makeFolders(const std::string& folder) {
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        mkdir(folder.substr(0, slash).c_str(), 0700);
        if (slash == std::string::npos) break;
    }
}

void noteUnopened(const char* name, int error) {
    for (const Unopened& known : unopened)
        if (strcasecmp(known.name.c_str(), name) == 0) return;
    unopened.push_back({name, error});
}

const char* unopenedReason(int error) { return error == ENOENT ? "no such file" : strerror(error); }

// The folder a DOS name is found in.
const std::string& folderOf(const char* name, bool reading) {
    if (strcasecmp(name, kOwnLog) == 0) return ownFolder;
    return reading ? readFolder : writeFolder;
}

}  // namespace

std::string files_programFile(void) {
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    return length > 0 ? std::string(self, size_t(length)) : std::string();
}

// Setting: PC_DOSDIR
// Values: a folder
// Default: the current folder
// The folder that stands for DOS's current directory: the programs find
// their files (data\foto1.pcx, qb7_eng.txt) and write debug.log there, as
// they do in the current folder when it is unset. An installed program
// (PREFIX/bin/qb7inv, PREFIX/bin/telvaro) whose current folder holds none of
// its data files (the intro: neither qb7inv.pak nor data\fuente.fnt or
// another of its files, whatever folders it has; the reader: no
// qb7_*.txt) then reads its files from the installed data folder
// (PREFIX/share/qb7) for the whole run, and still writes into the current
// folder, but for its own debug.log, kept in $XDG_STATE_HOME/qb7 (else
// ~/.local/state/qb7, made when the log is written); set, the setting's
// folder is the only one for all. A program of the build's run folder never
// looks anywhere but the current folder.
void files_start(void) {
    const char* folder = setting_text("PC_DOSDIR");
    if (folder) {
        struct stat info;
        if (stat(folder, &info) != 0 || !S_ISDIR(info.st_mode))
            setting_reject("PC_DOSDIR", folder, "the name of an existing folder");
        readFolder = writeFolder = ownFolder = folder;
        return;
    }
    writeFolder = ".";
    readFolder = installedDataFolder();
    if (readFolder.empty()) readFolder = ownFolder = writeFolder;
    else ownFolder = stateFolder();
}

void files_onOpen(FileWait wait) { fileWait = wait; }

DosFile* dos_fopen(const char* name, const char* mode) {
    if (!name || !mode || !strchr("rwa", mode[0])) return nullptr;
    std::string path;
    bool reading = mode[0] == 'r';
    if (reading && fileWait) fileWait(name);
    const std::string& folder = folderOf(name, reading);
    if (!reading && &folder == &ownFolder && ownFolder != writeFolder) makeFolders(ownFolder);
    std::string hostMode(1, mode[0]);
    if (strchr(mode, '+')) hostMode += '+';
    hostMode += 'b';
    FILE* host = nullptr;
    int error = 0;
    struct stat info;
    if (!hostPath(folder, name, !reading, path)) error = ENOENT;
    else if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) error = EISDIR;
    else if (!(host = fopen(path.c_str(), hostMode.c_str()))) error = errno;
    if (!host) {
        if (reading && &folder == &readFolder) noteUnopened(name, error);
        return nullptr;
    }
    openFiles.push_back(new DosFile{host, strchr(mode, 'b') == nullptr, false, nullptr, nullptr, nullptr, -1});
    return openFiles.back();
}

int dos_fclose(DosFile* file) {
    if (!file) return EOF;
    std::erase(openFiles, file);
    int result = fclose(file->host);
    delete[] file->block;
    delete file;
    return result;
}

void files_tellUnopened(void) {
    if (unopened.empty()) return;
    bool oneReason = std::all_of(unopened.begin(), unopened.end(),
                                 [](const Unopened& u) { return u.error == unopened[0].error; });
    std::string names;
    for (const Unopened& u : unopened) {
        names += (names.empty() ? "" : ", ") + u.name;
        if (!oneReason) names += std::string(" (") + unopenedReason(u.error) + ")";
    }
    std::string folder = readFolder;
    char here[PATH_MAX];
    if (folder[0] != '/' && getcwd(here, sizeof here)) folder = folder == "." ? here : here + ("/" + folder);
    if (oneReason) folder += std::string(" (") + unopenedReason(unopened[0].error) + ")";
    display_tell("%s: could not open %s in %s; the programs read their data from the run folder or the "
                 "installed data folder: see %s(6)\n",
                 program_invocation_short_name, names.c_str(), folder.c_str(), program_invocation_short_name);
}

void files_closeAll(void) {
    while (!openFiles.empty()) dos_fclose(openFiles.back());
}

size_t dos_fread(void* buffer, size_t size, size_t count, DosFile* file) {
    if (size == 0 || count == 0) return 0;
    auto* bytes = static_cast<uint8_t*>(buffer);
    size_t total = size * count, done = 0;
    if (!file->text) {
        // What the block holds, then the rest straight from the file.
        done = std::min(total, size_t(file->end - file->next));
        if (done > 0) memcpy(bytes, file->next, done);
        file->next += done;
        if (done < total) {
            file->blockPosition = -1;
            done += fread(bytes + done, 1, total - done, file->host);
        }
        if (done < total) file->endSeen = true;
        return done / size;
    }
    for (int c; done < total && (c = readTextByte(file)) != EOF;) bytes[done++] = uint8_t(c);
    return done / size;
}

size_t dos_fwrite(const void* buffer, size_t size, size_t count, DosFile* file) {
    if (size == 0 || count == 0) return 0;
    dropReadAhead(file);
    if (!file->text) return fwrite(buffer, size, count, file->host);
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    size_t total = size * count, done = 0;
    for (; done < total; ++done) {
        if (bytes[done] == '\n' && fputc('\r', file->host) == EOF) break;
        if (fputc(bytes[done], file->host) == EOF) break;
    }
    return done / size;
}

int dos_fseek(DosFile* file, long offset, int whence) {
    file->endSeen = false;
    dropReadAhead(file);
    return fseek(file->host, offset, whence) == 0 ? 0 : -1;
}

long dos_ftell(DosFile* file) {
    // Reads from the block leave the host where it was: its position is known.
    if (file->blockPosition >= 0) return file->blockPosition + long(file->next - file->block);
    long position = ftell(file->host);
    return position < 0 ? position : position - long(file->end - file->next);
}

int dos_feof(DosFile* file) { return file->endSeen; }

// The bytes dos_fgetc does not take in line.
int dos_fgetcSlow(DosFile* file) {
    if (file->text) return readTextByte(file);
    int c = peekByte(file);
    if (c == EOF) file->endSeen = true;
    else ++file->next;
    return c;
}

size_t dos_freadLine(void* buffer, size_t size, DosFile* file) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < size) {
        // What the block holds that reads give as it is: up to the line end,
        // and in text mode short of a CR or Ctrl-Z.
        size_t span = std::min(size - done, size_t(file->end - file->next));
        if (span > 0) {
            if (const void* lf = memchr(file->next, '\n', span))
                span = size_t(static_cast<const uint8_t*>(lf) - file->next) + 1;
            if (file->text)
                for (int turned : {int('\r'), kCtrlZ})
                    if (const void* at = memchr(file->next, turned, span))
                        span = size_t(static_cast<const uint8_t*>(at) - file->next);
        }
        if (span == 0) {
            int c = dos_fgetcSlow(file);
            if (c == EOF) break;
            bytes[done++] = uint8_t(c);
        } else {
            memcpy(bytes + done, file->next, span);
            file->next += span;
            done += span;
        }
        if (bytes[done - 1] == '\n') break;
    }
    return done;
}

char* dos_fgets(char* buffer, int size, DosFile* file) {
    if (size <= 0) return nullptr;
    size_t done = dos_freadLine(buffer, size_t(size - 1), file);
    if (done == 0) return nullptr;
    buffer[done] = '\0';
    return buffer;
}

int dos_fprintf(DosFile* file, const char* format, ...) {
    va_list args, copy;
    va_start(args, format);
    va_copy(copy, args);
    int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length >= 0) {
        std::vector<char> text(size_t(length) + 1);
        vsnprintf(text.data(), text.size(), format, args);
        if (dos_fwrite(text.data(), 1, size_t(length), file) != size_t(length)) length = -1;
    }
    va_end(args);
    return length;
}

int dos_fflush(DosFile* file) {
    dropReadAhead(file);
    return fflush(file->host);
}

long dos_filelength(DosFile* file) {
    fflush(file->host);
    struct stat info;
    if (fstat(fileno(file->host), &info) != 0) return -1;
    return info.st_size > LONG_MAX ? -1 : long(info.st_size);
}

bool dos_setmode(DosFile* file, bool text) {
    bool was = file->text;
    file->text = text;
    return was;
}

int dos_remove(const char* name) {
    std::string path;
    if (!hostPath(folderOf(name, false), name, false, path)) return -1;
    return unlink(path.c_str()) == 0 ? 0 : -1;
}
