// Bitmap records: making one of a given size and depth, and freeing it.
#include "bitmap/bitmap.h"

#include "debug/debug.h"
#include "zmt/zmt.h"

int32_t bitmapLogFlag = 0;

static const char* const SOURCE = "bitmap\\bitmap";

#define BITMAP_LOG(message) \
    do { if (bitmapLogFlag & 1) debug_log("BITMAP", SOURCE, __LINE__, message); } while (0)
#define BITMAP_LOG_VALUE(message, value) \
    do { if (bitmapLogFlag & 1) debug_logValue("BITMAP", SOURCE, __LINE__, message, value); } while (0)

int bitmap_make(Bitmap* bitmap, uint16_t width, uint16_t height, uint16_t bpp)
{
    BITMAP_LOG("make started");

    int32_t bytesPerPixel;
    switch (bpp) {
    case 8: bytesPerPixel = 1; break;
    case 15:
    case 16: bytesPerPixel = 2; break;
    case 32: bytesPerPixel = 4; break;
    default:
        BITMAP_LOG_VALUE("make GENERAL FAILURE. BPP not supported: ", bpp);
        return -8;
    }

    bitmap->width = width;
    bitmap->height = height;
    bitmap->bpp = bpp;
    bitmap->palette = nullptr;
    bitmap->key = 0;

    // A size past what a block can hold counts as no memory, so that no
    // caller gets a buffer smaller than width x height pixels.
    int64_t size = int64_t(width) * height * bytesPerPixel;
    bitmap->pixels = nullptr;
    if (size <= INT32_MAX) {
        BITMAP_LOG_VALUE(" allocating memory bytes: ", int32_t(size));
        bitmap->pixels = static_cast<uint8_t*>(ZMT_malloc(int32_t(size), SOURCE, __LINE__));
    }
    if (!bitmap->pixels) {
        BITMAP_LOG(" not enough memory! returning error!");
        return -1;
    }
    BITMAP_LOG("make finished OK.");
    return 0;
}

void bitmap_free(Bitmap* bitmap)
{
    if (bitmap->pixels) {
        ZMT_free(bitmap->pixels, SOURCE, __LINE__);
        bitmap->pixels = nullptr;
    }
    if (bitmap->palette) {
        ZMT_free(bitmap->palette, SOURCE, __LINE__);
        bitmap->palette = nullptr;
    }
    bitmap->bpp = 0;
    bitmap->width = 0;
    bitmap->height = 0;
    bitmap->key = 0;
}

void bitmap_debugOn(void) { bitmapLogFlag = 1; }
void bitmap_debugOff(void) { bitmapLogFlag = 0; }
