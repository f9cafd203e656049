// mkpak: makes, lists and unpacks the intro's pak archives.
//
//   mkpak create ARCHIVE DOSNAME=FILE...   pack the files under their DOS names,
//                                          in the order given
//   mkpak list ARCHIVE                     one line per entry: name, offset, size
//   mkpak extract ARCHIVE DOSNAME FILE     write one entry to FILE
//
// Layout: version byte 2Bh, the entry count (16 bits), 97 zero bytes, the
// directory of 40-byte entries (name in 32 bytes with its NUL, offset and
// size, 32 bits each, little-endian), then the files one after another.
// Bad input, or an output that cannot be written, is refused with a message
// and exit status 1.  Outputs are written whole or not at all (output_write):
// a regular file is replaced only when complete, a device or a pipe is
// written in place.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "pc/machine/output.h"
#include "tools/mkpak/archive.h"

namespace {

int fail(const std::string& message)
{
    std::fprintf(stderr, "mkpak: %s\n", message.c_str());
    return 1;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: mkpak create ARCHIVE DOSNAME=FILE...\n"
                 "       mkpak list ARCHIVE\n"
                 "       mkpak extract ARCHIVE DOSNAME FILE\n");
    return 2;
}

// Names match as the intro's reader matches them: letters without regard
// to case, every other byte exactly.
bool same_name(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

void put32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out += char(value >> 8 * i & 0xFF);
}

int write_output(const std::string& path, const std::string& bytes)
{
    if (int error = output_write(path.c_str(), bytes.data(), bytes.size()))
        return fail("cannot write " + path + ": " + std::strerror(error));
    return 0;
}

int create(const std::string& archive, const std::vector<std::string>& items)
{
    if (items.empty())
        return fail("no files to pack");
    if (items.size() > kMaxEntries)
        return fail("more than 65535 files");
    std::vector<std::string> names, contents;
    for (const std::string& item : items) {
        size_t equals = item.find('=');
        if (equals == std::string::npos)
            return fail("'" + item + "' is not DOSNAME=FILE");
        std::string name = item.substr(0, equals), path = item.substr(equals + 1);
        if (name.empty())
            return fail("empty name in '" + item + "'");
        if (name.size() > kNameBytes - 1)
            return fail("name '" + name + "' is longer than 31 characters");
        for (const std::string& other : names)
            if (same_name(other, name))
                return fail("two entries named '" + name + "'");
        std::optional<std::string> data = mkpak_readWhole(path);
        if (!data)
            return fail("cannot read '" + path + "' for '" + name + "'");
        names.push_back(name);
        contents.push_back(std::move(*data));
    }

    std::string head(kHeaderBytes, '\0');
    head[0] = char(kVersion);
    head[1] = char(names.size() & 0xFF);
    head[2] = char(names.size() >> 8);
    std::string directory, data;
    uint64_t offset = kHeaderBytes + kEntryBytes * names.size();
    for (size_t i = 0; i < names.size(); ++i) {
        if (offset + contents[i].size() > UINT32_MAX)
            return fail("the archive would pass 4 GiB");
        std::string name(kNameBytes, '\0');
        name.replace(0, names[i].size(), names[i]);
        directory += name;
        put32(directory, uint32_t(offset));
        put32(directory, uint32_t(contents[i].size()));
        data += contents[i];
        offset += contents[i].size();
    }
    return write_output(archive, head + directory + data);
}

int list(const std::string& archive)
{
    std::string bytes, problem;
    std::optional<std::vector<Entry>> entries = mkpak_readArchive(archive, &bytes, &problem);
    if (!entries)
        return fail(problem);
    for (const Entry& e : *entries)
        std::printf("%-31s %10u %10u\n", e.name.c_str(), e.offset, e.size);
    return 0;
}

int extract(const std::string& archive, const std::string& name, const std::string& path)
{
    std::string bytes, problem;
    std::optional<std::vector<Entry>> entries = mkpak_readArchive(archive, &bytes, &problem);
    if (!entries)
        return fail(problem);
    // The first entry of the name, as the intro takes it.
    for (const Entry& e : *entries)
        if (same_name(e.name, name))
            return write_output(path, bytes.substr(e.offset, e.size));
    return fail(archive + " has no entry '" + name + "'");
}

}  // namespace

int main(int argc, char** argv)
{
    output_start();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == "create")
        return create(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
    if (args.size() == 2 && args[0] == "list")
        return list(args[1]);
    if (args.size() == 4 && args[0] == "extract")
        return extract(args[1], args[2], args[3]);
    return usage();
}
