// Output files written whole: the stand-in PC's pictures and screen dumps
// and the tools' data files.
#pragma once

#include <cstddef>

// Writes `size` bytes as the whole of the file `path`; 0, or the errno value
// of what failed.  A regular file, or a new one, is written beside it under
// a temporary name and renamed over it only when whole, so a failure never
// leaves a cut or empty file under the name (an older file of the name
// stays as it was).  A device or a pipe is written in place, never replaced;
// a symbolic link is followed, the link kept.
int output_write(const char* path, const void* data, size_t size);

// Whether a new file can be made in `folder`: 0, or the errno value of what
// stops it (the folder is missing, not a folder, not writable, on a
// read-only file system).  Tried by making and removing an empty file, as
// permission bits do not tell for every file system or user.
int output_folderTakesFiles(const char* folder);

// Writes all `size` bytes to the open descriptor `fd`, a short write
// continued; 0, or the errno value of the write that failed.
int output_writeAll(int fd, const void* data, size_t size);
