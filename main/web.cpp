// What the intro's web page reads of it: the language the show speaks (the
// option's or the menu's), so that its captions are in that language.
#include <emscripten.h>

#include "main/intro.h"

// 0 to 3; -1 until the option or the menu has set it.
extern "C" EMSCRIPTEN_KEEPALIVE int32_t web_language(void) { return language; }
