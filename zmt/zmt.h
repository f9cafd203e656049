// The tracked allocator: every heap block of the intro's modules is taken
// and given back here, with the caller's source path and line, so that the
// exit sequence can report what was never freed.
#pragma once

#include <cstddef>
#include <cstdint>

// Every block starts on a multiple of this many bytes, a cache line: the
// 512-bit pixel loops then load and store whole lines.
constexpr size_t ZMT_BLOCK_ALIGNMENT = 64;

void ZMT_init(void);
void* ZMT_malloc(int32_t size, const char* file, int32_t line);
void ZMT_free(void* pointer, const char* file, int32_t line);
void ZMT_report(void);
void ZMT_debugOn(void);
