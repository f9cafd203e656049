// The pak archive reader.  One archive per run; the archive file is opened
// anew for every load and never held open between calls.
#include "pak/vuzid.h"

#include <bit>
#include <cstdio>

#include "debug/debug.h"
#include "pc/dos.h"
#include "zmt/zmt.h"

// The directory is read straight into PakEntry records.
static_assert(std::endian::native == std::endian::little);

static const char* const SOURCE = "pak\\vuzid";

static const char* archiveName = nullptr;
static uint16_t entryCount = 0;
static PakEntry* directory = nullptr;
static int pakDebug = 0;

int pak_open(const char* name)
{
    if (!name) {
        archiveName = nullptr;
        entryCount = 0;
        return 0;
    }
    archiveName = name;

    DosFile* file = dos_fopen(name, "rb");
    if (!file)
        return 3;
    uint8_t head[3];
    if (dos_fread(head, 1, 3, file) != 3) {
        dos_fclose(file);
        return 3;
    }
    uint8_t version = head[0];
    uint16_t count = uint16_t(head[1] | head[2] << 8);

    if (version != PAK_VERSION) {
        dos_fclose(file);
        // "·" is code page 437 byte FAh.
        dos_printf("Version v%x., no compatible con VUZID.EXE \xFAv%x \xFA.\n", version, PAK_VERSION);
        dos_exit(1);  // a failure: the intro cannot go on
    }
    if (count == 0) {
        directory = nullptr;
        dos_fclose(file);
        return 4;
    }
    // A directory the file does not hold whole is no archive: loads go to
    // the disk.
    int32_t bytes = int32_t(count) * int32_t(sizeof(PakEntry));
    if (dos_filelength(file) < PAK_DIRECTORY_OFFSET + bytes) {
        dos_fclose(file);
        return 3;
    }
    PakEntry* block = static_cast<PakEntry*>(ZMT_malloc(bytes, SOURCE, __LINE__));
    if (!block) {
        dos_fclose(file);
        return 1;
    }
    // The length check above makes this read whole.
    dos_fseek(file, PAK_DIRECTORY_OFFSET, SEEK_SET);
    dos_fread(block, sizeof(PakEntry), count, file);
    dos_fclose(file);
    directory = block;
    entryCount = count;
    return 0;
}

// Letters compare without regard to case; every other byte must be equal.
// The entry's name ends at its NUL or at the end of its 32 bytes.
static bool names_match(const char* entryName, const char* name)
{
    for (size_t i = 0; i < sizeof(PakEntry::name); ++i) {
        char a = entryName[i], b = name[i];
        if (a >= 'a' && a <= 'z') a = char(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z') b = char(b - 'a' + 'A');
        if (a != b)
            return false;
        if (a == 0)
            return true;
    }
    return name[sizeof(PakEntry::name)] == 0;
}

static const PakEntry* find_entry(const char* name)
{
    if (!directory)
        return nullptr;
    for (uint16_t i = 0; i < entryCount; ++i)
        if (names_match(directory[i].name, name))
            return &directory[i];
    return nullptr;
}

static int load_from_archive(const PakEntry* entry, PakFile* out)
{
    DosFile* file = dos_fopen(archiveName, "rb");
    if (!file)
        return 3;
    // An entry whose bytes lie past the archive's end is a broken archive,
    // not a reason to look on the disk.
    uint64_t end = uint64_t(entry->offset) + entry->size;
    if (end > uint64_t(dos_filelength(file)) || entry->size > uint32_t(INT32_MAX)) {
        dos_fclose(file);
        return 3;
    }
    int32_t size = int32_t(entry->size);
    uint8_t* block = static_cast<uint8_t*>(ZMT_malloc(size, SOURCE, __LINE__));
    if (!block) {
        dos_fclose(file);
        return 1;
    }
    dos_fseek(file, long(entry->offset), SEEK_SET);
    size_t read = dos_fread(block, 1, size_t(size), file);
    dos_fclose(file);
    if (read != size_t(size)) {
        pak_release(PakFile{block, size});
        return 3;
    }
    *out = PakFile{block, size};
    return 0;
}

static int load_from_disk(const char* name, PakFile* out)
{
    DosFile* file = dos_fopen(name, "rb");
    if (!file)
        return 2;
    if (pakDebug) {
        char line[100];
        snprintf(line, sizeof line, "Archivo no esta en el pak (%s)\n", name);
        debug_log("PAK", SOURCE, __LINE__, line);
        debug_log("PAK", SOURCE, __LINE__, "Buscando en directorio ...\n");
    }
    dos_fseek(file, 0, SEEK_END);
    long length = dos_ftell(file);
    dos_fseek(file, 0, SEEK_SET);
    if (length < 0 || length > INT32_MAX) {
        dos_fclose(file);
        return 1;
    }
    int32_t size = int32_t(length);
    uint8_t* block = static_cast<uint8_t*>(ZMT_malloc(size, SOURCE, __LINE__));
    if (!block) {
        dos_fclose(file);
        return 1;
    }
    size_t read = dos_fread(block, 1, size_t(size), file);
    dos_fclose(file);
    // A file that shrank after its length was taken cannot be read.
    if (read != size_t(size)) {
        pak_release(PakFile{block, size});
        return 2;
    }
    *out = PakFile{block, size};
    return 0;
}

int pak_load(const char* name, PakFile* file)
{
    const PakEntry* entry = find_entry(name);
    return entry ? load_from_archive(entry, file) : load_from_disk(name, file);
}

void pak_release(PakFile file)
{
    ZMT_free(file.data, SOURCE, __LINE__);
}

void pak_close(void)
{
    if (directory) {
        ZMT_free(directory, SOURCE, __LINE__);
        directory = nullptr;
    }
    entryCount = 0;
}

void pak_debugOn(void) { pakDebug = 1; }
void pak_debugOff(void) { pakDebug = 0; }
