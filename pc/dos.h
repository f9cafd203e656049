// The PC as a DOS C compiler shows it to a program: registers and software
// interrupts, ports, interrupt vectors, flat linear memory, the console,
// files and the clock.  This is the only header of pc/ that the programs
// (the intro and the reader) include, besides the music kit's own.
//
// Everything here behaves as on the real machine; the stand-in PC behind it
// is in the other files of pc/.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---------------------------------------------------------------------------
// Registers, as the 32-bit DOS compilers lay them out: one record seen as
// 32-bit, 16-bit or 8-bit registers.

struct DWORDREGS {
    uint32_t eax, ebx, ecx, edx, esi, edi;
    uint32_t cflag;  // carry flag after the interrupt: nonzero = set
};
struct WORDREGS {
    uint16_t ax, axHigh, bx, bxHigh, cx, cxHigh, dx, dxHigh, si, siHigh, di, diHigh;
    uint32_t cflag;
};
struct BYTEREGS {
    uint8_t al, ah;
    uint16_t axHigh;
    uint8_t bl, bh;
    uint16_t bxHigh;
    uint8_t cl, ch;
    uint16_t cxHigh;
    uint8_t dl, dh;
    uint16_t dxHigh;
};
union REGS {
    DWORDREGS x;
    WORDREGS w;
    BYTEREGS h;
};
struct SREGS {
    uint16_t es, cs, ss, ds, fs, gs;
};

// Issues software interrupt `number` with the registers of `in` and stores
// the registers after it in `out` (which may be `in`).  Returns EAX after
// the interrupt.  Services: int 10h (video BIOS, VBE), int 21h (DOS),
// int 2Fh AX=1680h (release the time slice: the program idles until the
// user does something; with no key left to come the run ends as at a key
// prompt, status 1), int 31h (DPMI host).
int int386(int number, const REGS* in, REGS* out);
int int386x(int number, const REGS* in, REGS* out, SREGS* segments);
// The program's own segment registers.
void segread(SREGS* segments);

// ---------------------------------------------------------------------------
// Ports.

uint8_t inp(uint16_t port);
void outp(uint16_t port, uint8_t value);
uint16_t inpw(uint16_t port);
void outpw(uint16_t port, uint16_t value);

// ---------------------------------------------------------------------------
// Linear memory: conventional memory (real-mode segment * 16 + offset, the
// first 1 MiB + 64 KiB, text memory at B0000h and B8000h, the bank window at
// A0000h, the video BIOS's ROM area) and whatever the DPMI host has mapped.
// Returns a host pointer to `length` bytes at `address`, or null when that
// range is not all mapped.  Heap blocks are ordinary host pointers and never
// go through here.
uint8_t* pc_linear(uint32_t address, uint32_t length);

// Near and far addresses.  The program's own selectors (segread) are flat:
// on the PC a near pointer is already the 32-bit offset that ES:EDI carries
// to the DPMI host or a BIOS.  Here program buffers (stack, statics, heap)
// are host memory, so a buffer handed to a service by address first gets a
// near alias: a window of linear memory that shows the same bytes until it
// is released.  Aliases are for the duration of a call, not for keeping.
uint32_t pc_nearAlias(void* buffer, uint32_t length);
void pc_nearRelease(uint32_t address);
// The bytes at selector:offset (a descriptor of the DPMI host, or a flat
// program selector), as a far pointer reaches them; null when the range is
// outside the descriptor's limit or not mapped.
uint8_t* pc_farPointer(uint16_t selector, uint32_t offset, uint32_t length);

// ---------------------------------------------------------------------------
// Interrupt vectors.  Handlers are host functions; the previous handler is
// called directly to chain.  Set and get go through int 21h 25h and 35h.

typedef void (*InterruptHandler)(void);
InterruptHandler dos_getvect(int vector);
void dos_setvect(int vector, InterruptHandler handler);

// ---------------------------------------------------------------------------
// Console.  Standard output goes through the BIOS teletype into the colour
// text screen (and, when the host's standard output is a pipe or a file,
// live to it as UTF-8).

int dos_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int dos_vprintf(const char* format, va_list args);
int dos_putchar(int character);
// Standard output starts line-buffered, as the run time leaves it; a program
// that wants every byte shown at once says so (setvbuf _IONBF).
void dos_unbufferStdout(void);
void dos_flushStdout(void);
// Standard error: whole lines for the user, apart from the screen.  On the
// PC the console shows them too; here they go to the host's standard error
// (after what standard output holds), in UTF-8, held while the term display
// draws on the terminal they would go to.
int dos_eprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Character input without echo (int 21h 08h): waits for a key.
int dos_getch(void);
// Keyboard status (int 21h 0Bh): nonzero when a key is waiting.
int dos_kbhit(void);

// ---------------------------------------------------------------------------
// Files, by DOS name ("data\\foto1.pcx"): backslash separators,
// case-insensitive lookup, relative to the DOS current directory.  Modes as
// fopen's; without "b" a file is opened in text mode (CR LF reads as LF,
// Ctrl-Z ends the file, LF writes as CR LF; tell and seek count real bytes).

// An open file.  Its fields are the platform's: a program only passes the
// pointer.  Reads come from a block of the file read ahead, and dos_fgetc
// takes a byte from it in line, as the run time's getc macro does; only at
// the block's end, or for a byte text mode turns (CR, Ctrl-Z), it calls on.
struct DosFile {
    FILE* host;            // its position is the block's end
    bool text;
    bool endSeen;          // a read met the end of the file (or Ctrl-Z in text mode)
    uint8_t* block;        // null until the first read
    const uint8_t* next;   // the block's unread bytes: [next, end)
    const uint8_t* end;
    long blockPosition;    // the file offset of the block's first byte; -1 once the host has moved on
};
DosFile* dos_fopen(const char* name, const char* mode);
int dos_fclose(DosFile* file);
size_t dos_fread(void* buffer, size_t size, size_t count, DosFile* file);
size_t dos_fwrite(const void* buffer, size_t size, size_t count, DosFile* file);
int dos_fseek(DosFile* file, long offset, int whence);  // SEEK_SET, SEEK_CUR, SEEK_END
long dos_ftell(DosFile* file);
int dos_feof(DosFile* file);
int dos_fgetcSlow(DosFile* file);
inline int dos_fgetc(DosFile* file) {  // EOF at the end
    if (file->next != file->end) {
        uint8_t c = *file->next;
        if (!file->text || (c != '\r' && c != 0x1A)) {
            ++file->next;
            return c;
        }
    }
    return dos_fgetcSlow(file);
}
// Reads as dos_fgetc does, at most `size` bytes, up to and with the first
// line end: the count read, 0 at the end of the file.  Only the line end
// can stand for two bytes of the file (CR LF in text mode), so the bytes
// before it lie one for one at the offsets from dos_ftell's before the read.
size_t dos_freadLine(void* buffer, size_t size, DosFile* file);
char* dos_fgets(char* buffer, int size, DosFile* file);
int dos_fprintf(DosFile* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
int dos_fflush(DosFile* file);
long dos_filelength(DosFile* file);
int dos_remove(const char* name);  // 0 when removed

// ---------------------------------------------------------------------------
// Clock and end.

// Milliseconds since the program started.
uint32_t dos_milliseconds(void);

// Ends the program with `status` as DOS reports it (-1 is 255), wherever it
// is called from; the host is left as it was found.
[[noreturn]] void dos_exit(int status);

// The program's own entry, called by the stand-in PC once the machine is up.
// Each program defines it; its result is the exit status.
int dos_main(int argc, char** argv);
