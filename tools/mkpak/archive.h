// mkpak's archive reader, a function of its own for the fuzz target: the
// layout is described at the top of mkpak.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr uint8_t kVersion = 0x2B;
constexpr size_t kHeaderBytes = 100;
constexpr size_t kEntryBytes = 40;
constexpr size_t kNameBytes = 32;
constexpr size_t kMaxEntries = 0xFFFF;

struct Entry {
    std::string name;
    uint32_t offset;
    uint32_t size;
};

// The bytes of a regular file, or nothing.
std::optional<std::string> mkpak_readWhole(const std::string& path);
// Reads the archive into `whole` and checks its directory: every entry's
// name ends inside its 32 bytes and its bytes lie inside the file.  The
// entries, or nothing with *problem telling why.
std::optional<std::vector<Entry>> mkpak_readArchive(const std::string& archive, std::string* whole,
                                                    std::string* problem);
