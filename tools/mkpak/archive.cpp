// Reading pak archives.
#include "tools/mkpak/archive.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace {

// Builds the value from its highest byte down, so 8Ch 00h 00h 00h gives 140. The caller must make
// sure that four bytes exist at `at`.
uint32_t get32(const std::string& in, size_t at)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | uint8_t(in[at + size_t(i)]);
    return value;
}

}  // namespace

std::optional<std::string> mkpak_readWhole(const std::string& path)
{
    std::error_code error;
    // The error_code overload reports a failed lookup as false instead of throwing; folders,
    // devices and pipes are turned away too.
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Checks run from the outside in, each making the next one's reads possible. *whole is already
// filled when a later check fails, and entry offsets count from its first byte.
std::optional<std::vector<Entry>> mkpak_readArchive(const std::string& archive, std::string* whole,
                                                    std::string* problem)
{
    std::optional<std::string> read = mkpak_readWhole(archive);
    if (!read) {
        *problem = "cannot read " + archive;
        return std::nullopt;
    }
    *whole = std::move(*read);
    const std::string& bytes = *whole;
    if (bytes.size() < 3) {
        *problem = archive + " is too short for an archive";
        return std::nullopt;
    }
    if (uint8_t(bytes[0]) != kVersion) {
        char text[80];
        std::snprintf(text, sizeof text, " is of version %02xh, not %02xh", uint8_t(bytes[0]), kVersion);
        *problem = archive + text;
        return std::nullopt;
    }
    size_t count = uint8_t(bytes[1]) | size_t(uint8_t(bytes[2])) << 8;
    // Keeps the loop's reads in bounds: two entries need 100 + 2 * 40 = 180 bytes.
    if (bytes.size() < kHeaderBytes + kEntryBytes * count) {
        *problem = archive + ": its directory of " + std::to_string(count) + " entries passes the file's end";
        return std::nullopt;
    }
    std::vector<Entry> entries;
    for (size_t i = 0; i < count; ++i) {
        size_t at = kHeaderBytes + kEntryBytes * i;
        std::string field = bytes.substr(at, kNameBytes);
        size_t end = field.find('\0');
        // The NUL must lie within the field, so a name has at most 31 characters.
        if (end == std::string::npos) {
            *problem = archive + ": entry " + std::to_string(i) + " has a name without its end";
            return std::nullopt;
        }
        Entry entry{field.substr(0, end), get32(bytes, at + kNameBytes), get32(bytes, at + kNameBytes + 4)};
        // Added in 64 bits, since offset FFFFFFFFh plus size 2 would wrap to 1 in 32 bits and
        // pass.
        if (uint64_t(entry.offset) + entry.size > bytes.size()) {
            *problem = archive + ": entry '" + entry.name + "' points past the file's end";
            return std::nullopt;
        }
        entries.push_back(entry);
    }
    return entries;
}
