// Log lines of the sprite modules: tag "SPRITE", the including file's
// source path SPRITE_SOURCE, written while the BITMAP log flag is set.
#pragma once

#include "bitmap/bitmap.h"
#include "debug/debug.h"

#define SPRITE_LOG(message)                                                    \
    do {                                                                       \
        if (bitmapLogFlag & 1) debug_log("SPRITE", SPRITE_SOURCE, __LINE__, message); \
    } while (0)
#define SPRITE_LOG_VALUE(message, value)                                       \
    do {                                                                       \
        if (bitmapLogFlag & 1)                                                 \
            debug_logValue("SPRITE", SPRITE_SOURCE, __LINE__, message, static_cast<int32_t>(value)); \
    } while (0)
#define SPRITE_LOG_HEX(message, value)                                         \
    do {                                                                       \
        if (bitmapLogFlag & 1)                                                 \
            debug_logHex("SPRITE", SPRITE_SOURCE, __LINE__, message, static_cast<uint32_t>(value)); \
    } while (0)
