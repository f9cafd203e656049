// Direct VBE calls: the kernel's only caller of the VESA BIOS.  Each call
// issues one VBE function (int 10h through the DPMI host, or the mode's
// window function) and returns the VBE status word unchanged; 004Fh is
// success.  This module also holds the controller information block and
// the conventional-memory buffer the BIOS answers into.
#pragma once

#include <cstdint>

#include "pc/dos.h"

#pragma pack(push, 1)
// VBE 2.0 controller information, 512 bytes.
struct VgaInfoBlock {
    char VbeSignature[4];
    uint16_t VbeVersion;
    uint32_t OemStringPtr;       // real-mode far pointers: segment << 16 | offset
    uint8_t Capabilities[4];
    uint32_t VideoModePtr;
    uint16_t TotalMemory;        // 64 KiB units
    uint16_t OemSoftwareRev;
    uint32_t OemVendorNamePtr;
    uint32_t OemProductNamePtr;
    uint32_t OemProductRevPtr;
    uint8_t Reserved[222];
    uint8_t OemData[256];
};

// VBE mode information, 256 bytes.
struct ModeInfoBlock {
    uint16_t ModeAttributes;
    uint8_t WinAAttributes, WinBAttributes;
    uint16_t WinGranularity;     // KiB
    uint16_t WinSize;            // KiB
    uint16_t WinASegment, WinBSegment;
    uint32_t WinFuncPtr;         // real-mode far pointer
    uint16_t BytesPerScanLine;
    uint16_t XResolution, YResolution;
    uint8_t XCharSize, YCharSize, NumberOfPlanes, BitsPerPixel, NumberOfBanks;
    uint8_t MemoryModel, BankSize, NumberOfImagePages, Reserved0;
    uint8_t RedMaskSize, RedFieldPosition, GreenMaskSize, GreenFieldPosition;
    uint8_t BlueMaskSize, BlueFieldPosition, RsvdMaskSize, RsvdFieldPosition, DirectColorModeInfo;
    uint32_t PhysBasePtr;        // linear frame buffer; 0 = none
    uint32_t OffScreenMemOffset;
    uint16_t OffScreenMemSize;
    uint8_t Reserved1[206];
};
#pragma pack(pop)

// 0, -771 (no heap for the VgaInfoBlock), -769 (no conventional memory),
// -770 (no VBE BIOS), -772/-773 (record sizes wrong).
int16_t direct_init(void);
// Gives back the VgaInfoBlock and the real-mode buffer; the result of
// DPMI_freeDOSmemory.
int32_t direct_finish(void);
uint16_t direct_detect(VgaInfoBlock* buffer);                        // 4F00h
uint16_t direct_setMode(uint16_t mode);                              // 4F02h
uint16_t direct_getMode(uint16_t* mode);                             // 4F03h
uint16_t direct_getDisplayStart(uint16_t* column, uint16_t* line);   // 4F07h
uint16_t direct_setScanLine(uint16_t* length);                       // 4F06h, in pixels
uint16_t direct_getScanLine(uint16_t* length);                       // 4F06h
uint16_t direct_getModeInfo(uint16_t mode, ModeInfoBlock* buffer);   // 4F01h
uint16_t direct_setWindowPosSlow(uint16_t position, uint16_t window);  // 4F05h
uint16_t direct_getWindowPos(uint16_t* position, uint16_t window);     // 4F05h
// Moves the window through the window function of the mode set last (no
// status); 0 when the call was made, 1 when there is no such function.
int32_t FARsetWinPos(uint16_t position, uint16_t window);
// The hardware report; to standard output when `stream` is null.
void direct_dumpInfo(DosFile* stream);
VgaInfoBlock* direct_getInfoBlock(void);
