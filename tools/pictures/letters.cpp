// Letters for the picture maker: fonts found through fontconfig, glyphs
// drawn by FreeType into coverage masks.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "pictures.h"

namespace {

// The font file for a fontconfig pattern; the Debian path of the DejaVu
// fonts when fontconfig finds nothing.
std::string font_file(const std::string& family)
{
    std::string path;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
    // Fontconfig expects both substitutions on a pattern before FcFontMatch, which picks the
    // nearest font instead of failing on an unknown name.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* file = nullptr;
    // The string belongs to the matched pattern, so it is copied into path before the pattern is
    // destroyed.
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) path = reinterpret_cast<char*>(file);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    // A match outside DejaVu is also replaced, since the nearest font may be quite another one.
    // "DejaVu Serif:bold" then ends in DejaVuSerif-Bold.ttf.
    if (path.empty() || path.find("DejaVu") == std::string::npos) {
        bool bold = family.find("bold") != std::string::npos;
        bool serif = family.find("Serif") != std::string::npos;
        path = std::string("/usr/share/fonts/truetype/dejavu/DejaVu") + (serif ? "Serif" : "Sans") + (bold ? "-Bold" : "") + ".ttf";
    }
    return path;
}

FT_Library library = nullptr;
// Open faces by family string, kept until letters_finish. A face carries its current pixel size
// with it, so text_mask sets the size on each call.
std::map<std::string, FT_Face> faces;

FT_Face face_for(const std::string& family)
{
    if (!library && FT_Init_FreeType(&library) != 0) {
        std::fprintf(stderr, "pictures: FreeType does not start\n");
        std::exit(1);
    }
    auto found = faces.find(family);
    if (found != faces.end()) return found->second;
    std::string path = font_file(family);
    FT_Face face;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
        std::fprintf(stderr, "pictures: cannot open the font %s\n", path.c_str());
        std::exit(1);
    }
    faces[family] = face;
    return face;
}

std::u32string decode_utf8(const std::string& text)
{
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        // The mask keeps the payload bits of the lead byte. For the bytes C3 B3, extra is 1, C3 &
        // 1F gives 3, and 3 << 6 | 33 gives F3, the accented o.
        char32_t code = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra && i + size_t(k) < text.size(); ++k) code = code << 6 | (text[i + size_t(k)] & 0x3F);
        out += code;
        i += size_t(extra) + 1;
    }
    return out;
}

}  // namespace

// Faces are released before the library that owns them. The emptied map and the null pointer keep
// face_for from handing out a dead face afterwards.
void letters_finish()
{
    for (auto& [family, face] : faces) FT_Done_Face(face);
    faces.clear();
    if (library) FT_Done_FreeType(library);
    library = nullptr;
    FcFini();
}

// Returns coverage from 0 to 1 for each fine pixel of a canvas this size; the canvas is only
// measured, not painted. The line is centred on x, and size, position and tracking are in final
// picture pixels.
std::vector<float> text_mask(const Canvas& canvas, const std::string& family, const std::string& text, float pixels,
                             float x, float baseline, float tracking)
{
    int fw = canvas.width * canvas.scale, fh = canvas.height * canvas.scale;
    std::vector<float> mask(size_t(fw) * fh);
    FT_Face face = face_for(family);
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(std::lround(pixels * float(canvas.scale))));
    std::u32string codes = decode_utf8(text);
    float spacing = tracking * float(canvas.scale);

    // Advances with kerning, measured once to centre the line.
    auto layout = [&](auto&& place) {
        float pen = 0;
        FT_UInt previous = 0;
        for (char32_t code : codes) {
            FT_UInt glyph = FT_Get_Char_Index(face, code);
            if (previous && glyph) {
                FT_Vector kerning;
                FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &kerning);
                // FreeType gives kerning and advances in 64ths of a pixel.
                pen += float(kerning.x) / 64;
            }
            place(glyph, pen);
            // The glyph is loaded again after place, which may have rendered into the same slot,
            // so that both passes read their advance from the same kind of load.
            FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT);
            pen += float(face->glyph->advance.x) / 64 + spacing;
            previous = glyph;
        }
        // Spacing was added after the last letter too; it is taken off so that it does not shift
        // the centre.
        return pen - spacing;
    };
    float width = layout([](FT_UInt, float) {});
    float left = x * float(canvas.scale) - width / 2;
    float base = baseline * float(canvas.scale);
    layout([&](FT_UInt glyph, float pen) {
        if (FT_Load_Glyph(face, glyph, FT_LOAD_RENDER) != 0) return;
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        int ox = int(std::lround(left + pen)) + face->glyph->bitmap_left;
        // bitmap_top counts upward from the baseline while rows count downward, hence the
        // subtraction.
        int oy = int(std::lround(base)) - face->glyph->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row)
            for (unsigned col = 0; col < bitmap.width; ++col) {
                int sx = ox + int(col), sy = oy + int(row);
                if (sx < 0 || sy < 0 || sx >= fw || sy >= fh) continue;
                // Rows are stepped by pitch, since they may be padded beyond the bitmap's width.
                float v = bitmap.buffer[row * unsigned(bitmap.pitch) + col] / 255.0f;
                float& m = mask[size_t(sy) * fw + sx];
                // Where neighbouring glyphs overlap, the stronger coverage wins, so the mask never
                // exceeds 1.
                m = std::max(m, v);
            }
    });
    return mask;
}

void paint_mask(Canvas& canvas, const std::vector<float>& mask, const Canvas::Shader& paint, float alpha)
{
    int fw = canvas.width * canvas.scale, fh = canvas.height * canvas.scale;
    for (int sy = 0; sy < fh; ++sy)
        for (int sx = 0; sx < fw; ++sx) {
            // An alpha above 1 strengthens the soft parts of a mask: 0.5 at 1.6 becomes 0.8, and
            // 0.7 becomes 1.12, capped at 1 below. The mask must have this canvas's fine size.
            float m = mask[size_t(sy) * fw + sx] * alpha;
            if (m <= 0) continue;
            Rgb& p = canvas.at(sx, sy);
            p = mix(p, paint((sx + 0.5f) / canvas.scale, (sy + 0.5f) / canvas.scale), std::min(m, 1.0f));
        }
}

std::vector<float> blur_mask(const Canvas& canvas, const std::vector<float>& mask, int radius)
{
    int fw = canvas.width * canvas.scale, fh = canvas.height * canvas.scale;
    std::vector<float> a = mask, b(mask.size());
    // Three box blurs in a row come close to a Gaussian. The running sums make the cost per pixel
    // independent of the radius.
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < fh; ++y) {   // across
            float sum = 0;
            // Positions past the border repeat the border pixel, so the window always holds 2 *
            // radius + 1 values.
            for (int x = -radius; x <= radius; ++x) sum += a[size_t(y) * fw + std::clamp(x, 0, fw - 1)];
            for (int x = 0; x < fw; ++x) {
                b[size_t(y) * fw + x] = sum / float(2 * radius + 1);
                // Slides the window one step: with radius 2 at x = 5 it covers 3 to 7, so pixel 8
                // enters and pixel 3 leaves. Writing to b keeps the values still to be subtracted
                // intact.
                sum += a[size_t(y) * fw + std::min(x + radius + 1, fw - 1)] - a[size_t(y) * fw + std::max(x - radius, 0)];
            }
        }
        for (int x = 0; x < fw; ++x) {   // down
            float sum = 0;
            for (int y = -radius; y <= radius; ++y) sum += b[size_t(std::clamp(y, 0, fh - 1)) * fw + x];
            for (int y = 0; y < fh; ++y) {
                a[size_t(y) * fw + x] = sum / float(2 * radius + 1);
                sum += b[size_t(std::min(y + radius + 1, fh - 1)) * fw + x] - b[size_t(std::max(y - radius, 0)) * fw + x];
            }
        }
    }
    return a;
}
