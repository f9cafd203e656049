// Output files written whole: the stand-in PC's pictures, screen dumps and
// recordings, and the tools' data files.
#pragma once

#include <cstddef>
#include <string>

// A write past the file-size limit (ulimit -f) fails with EFBIG, as on a
// full disk, instead of raising SIGXFSZ, which would end the program with
// its outputs cut and a temporary file left: every program that writes
// files calls this first.
void output_start(void);

// A file written piece by piece (a recording).  A regular file, or a new
// one, is written beside it under a temporary name and renamed over it at
// output_close, so two programs writing one name never mix their bytes and
// the last to close wins, whole.  A device or a pipe is written in place,
// never replaced; a symbolic link is followed, the link kept (the file it
// names is the output, its temporary file beside it).
struct OutputFile {
    int fd = -1;
    std::string path;       // the file written: the name given, links followed
    std::string temporary;  // what fd writes until the close; empty when in place
};

// 0, or the errno value of what failed (a folder named, EISDIR); nothing is
// made then.
int output_open(const char* path, OutputFile* file);
// Closes the file and puts it under its name; 0, or the errno value of what
// failed (then nothing is left under the temporary name, and the named file
// is as it was).
int output_close(OutputFile* file);
// Closes the file and leaves nothing of it: the temporary file is removed,
// the named file as it was (a device or pipe keeps what it was given).
void output_abandon(OutputFile* file);

// Writes `size` bytes as the whole of the file `path` (output_open, all of
// it, output_close); 0, or the errno value of what failed, a failure never
// leaving a cut or empty file under the name (an older file of the name
// stays as it was).
int output_write(const char* path, const void* data, size_t size);

// Whether a new file can be made in `folder`: 0, or the errno value of what
// stops it (the folder is missing, not a folder, not writable, on a
// read-only file system).  Tried by making and removing an empty file, as
// permission bits do not tell for every file system or user.
int output_folderTakesFiles(const char* folder);

// Writes all `size` bytes to the open descriptor `fd`, a short write
// continued; 0, or the errno value of the write that failed.
int output_writeAll(int fd, const void* data, size_t size);
