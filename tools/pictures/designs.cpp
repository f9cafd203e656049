// The title pictures, the floor and ceiling textures and the particle.
#include <algorithm>
#include <string>

#include "pictures.h"

namespace {

constexpr int W = 320, H = 240, SCALE = 3;

// The party's name, dates and place, as the intro's own texts give them.
const char* const kName = "Borvint Party 7";
const char* const kDates = "23-25 July 1999";
const char* const kPlace = "Ostrevia-Sant Orla (Mendara)";
const char* const kDatesSpanish = "23, 24 y 25 de Julio de 1999";
const char* const kVenue = "Vel\u00f3dromo de Carvel";

void finish_tone(Canvas& c)
{
    c.each([](Rgb p, float, float) {
        auto tone = [](float v) { return 1 - std::exp(-std::max(v, 0.0f) * 1.6f); };
        return Rgb{tone(p.r), tone(p.g), tone(p.b)};
    });
}

// Letters with a soft shadow, a dark outline and a fill.
void lettering(Canvas& c, const std::string& family, const std::string& text, float size, float x, float baseline,
               const Canvas::Shader& fill, Rgb outline, float tracking = 0, Rgb glow = {0, 0, 0})
{
    std::vector<float> mask = text_mask(c, family, text, size, x, baseline, tracking);
    if (glow.r + glow.g + glow.b > 0) {
        std::vector<float> wide = blur_mask(c, mask, int(size * 0.35f));
        paint_mask(c, wide, [&](float, float) { return glow; }, 1.6f);
    }
    std::vector<float> shadow = blur_mask(c, mask, std::max(2, int(size * 0.06f)));
    std::vector<float> rim(shadow.size());
    for (size_t i = 0; i < rim.size(); ++i) rim[i] = std::min(1.0f, shadow[i] * 3);
    paint_mask(c, rim, [&](float, float) { return outline; });
    paint_mask(c, mask, fill);
}

// 1: night-blue sky over a glowing horizon and a grid running away,
// chrome letters.
Picture title_grid()
{
    Canvas c(W, H, SCALE);
    const float horizon = 150;
    c.rect(0, 0, W, H, [&](float x, float y) {
        if (y < horizon) {
            float t = y / horizon;
            Rgb sky = mix(rgb(4, 4, 24), rgb(70, 20, 90), t * t * t);
            float star = hash01(int(x * 1.5f), int(y * 1.5f), 61);
            if (star > 0.997f) sky = sky + rgb(200, 200, 255) * ((star - 0.997f) / 0.003f * (1 - t));
            return sky;
        }
        // The grid: lines across at equal steps of depth, lines along to the
        // vanishing point.
        float depth = 40 / (y - horizon + 0.5f);
        float across = std::abs(std::fmod(depth * 4, 1.0f) - 0.5f);
        float along = std::abs(std::fmod((x - W / 2.0f) * depth / 40 * 4 + 100.5f, 1.0f) - 0.5f);
        float width = 0.04f * (1 + depth * 0.2f);
        float line = std::max(smoothstep(width, 0, 0.5f - across), smoothstep(width, 0, 0.5f - along));
        Rgb floor = mix(rgb(14, 4, 30), rgb(255, 60, 200), line * std::min(1.0f, 2.5f / depth));
        return floor;
    });
    c.glow(W / 2.0f, horizon, 90, rgb(255, 80, 160) * 0.45f, 0.25f);
    c.glow(W / 2.0f, horizon, 30, rgb(255, 160, 120) * 0.5f, 0.3f);
    // A sun sinking behind the horizon, cut by bars.
    c.fill(W / 2.0f - 44, horizon - 44, W / 2.0f + 44, horizon, [&](float x, float y) {
        float dx = x - W / 2.0f, dy = y - horizon + 8;
        bool bar = y > horizon - 26 && std::fmod(horizon - y, 7.0f) < 1 + (horizon - y < 14 ? 2 : 0);
        return dx * dx + dy * dy < 40 * 40 && !bar;
    }, [&](float, float y) { return mix(rgb(255, 230, 90), rgb(255, 60, 120), (y - horizon + 48) / 48); }, 0.85f);

    auto chrome = [](float, float y) {
        float t = (y - 34) / 66;
        Rgb top = rgb(120, 180, 255), mid = rgb(250, 250, 255), low = rgb(60, 30, 90), bottom = rgb(255, 170, 230);
        if (t < 0.48f) return mix(top, mid, t / 0.48f);
        if (t < 0.52f) return mix(mid, low, (t - 0.48f) / 0.04f);
        return mix(low, bottom, (t - 0.52f) / 0.48f);
    };
    lettering(c, "DejaVu Sans:bold", "BORVINT", 44, W / 2.0f, 66, chrome, rgb(10, 0, 30), 1.5f, rgb(60, 20, 120));
    lettering(c, "DejaVu Sans:bold", "PARTY 7", 44, W / 2.0f, 110, chrome, rgb(10, 0, 30), 1.5f, rgb(60, 20, 120));
    lettering(c, "DejaVu Sans:bold", kDates, 14, W / 2.0f, 190, [](float, float) { return rgb(255, 255, 255); }, rgb(40, 0, 60), 0.5f);
    lettering(c, "DejaVu Sans", kPlace, 11, W / 2.0f, 210, [](float, float) { return rgb(255, 200, 240); }, rgb(40, 0, 60));
    finish_tone(c);
    return {W, H, c.resolve()};
}

// 2: rays from a big seven in deep red, gold serif letters, the dates on a
// band.
Picture title_rays()
{
    Canvas c(W, H, SCALE);
    const float cx = W / 2.0f, cy = 104;
    c.rect(0, 0, W, H, [&](float x, float y) {
        float a = std::atan2(y - cy, x - cx), r = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
        float ray = 0.5f + 0.5f * std::cos(a * 16);
        Rgb base = mix(rgb(70, 6, 10), rgb(150, 30, 12), ray * 0.6f);
        return base * (1.1f - std::min(0.8f, r / 260));
    });
    c.glow(cx, cy, 70, rgb(255, 120, 30) * 0.35f);
    std::vector<float> seven = text_mask(c, "DejaVu Serif:bold", "7", 210, cx + 4, cy + 76);
    paint_mask(c, seven, [](float, float y) { return mix(rgb(255, 150, 40), rgb(120, 20, 10), (y - 20) / 190); }, 0.35f);

    auto gold = [](float x, float y) {
        float t = std::fmod(y / 22, 1.0f);
        float shine = 0.5f + 0.5f * std::sin(x * 0.05f + y * 0.2f);
        return mix(mix(rgb(255, 245, 170), rgb(200, 130, 30), t), rgb(255, 255, 230), shine * 0.25f);
    };
    lettering(c, "DejaVu Serif:bold", "Borvint", 48, cx, 92, gold, rgb(40, 6, 4), 0, rgb(120, 40, 0));
    lettering(c, "DejaVu Serif:bold", "Party 7", 40, cx, 138, gold, rgb(40, 6, 4), 0, rgb(120, 40, 0));
    // A dark band with the dates and the place.
    c.rect(0, 164, W, 214, [](float, float y) { return mix(rgb(20, 4, 6), rgb(8, 2, 4), (y - 164) / 50); }, 0.85f);
    c.rect(0, 164, W, 165.5f, rgb(230, 170, 60));
    c.rect(0, 212.5f, W, 214, rgb(230, 170, 60));
    lettering(c, "DejaVu Sans:bold", kDatesSpanish, 13, cx, 184, [](float, float) { return rgb(255, 240, 200); }, rgb(0, 0, 0));
    lettering(c, "DejaVu Sans", std::string(kVenue) + " \u00b7 " + kPlace, 10, cx, 203,
              [](float, float) { return rgb(240, 190, 120); }, rgb(0, 0, 0));
    std::vector<float> name = text_mask(c, "DejaVu Sans", kName, 8, cx, 232, 2);
    paint_mask(c, name, [](float, float) { return rgb(200, 120, 80); });
    finish_tone(c);
    return {W, H, c.resolve()};
}

// The textures are functions of the position that repeat every 256
// pixels, so that their edges meet.
Picture texture(const std::function<Rgb(float, float)>& shade)
{
    Canvas c(256, 256, 2);
    // A fine grain of each channel on its own, as real surfaces have.
    c.each([&](Rgb, float x, float y) {
        int sx = int(x * 2), sy = int(y * 2);
        Rgb grain = {hash01(sx, sy, 91) - 0.5f, hash01(sx, sy, 92) - 0.5f, hash01(sx, sy, 93) - 0.5f};
        return shade(x, y) + grain * 0.05f;
    });
    return {256, 256, c.resolve()};
}

// The floor: polished marble tiles of two stones, 64 pixels each, with
// veins and joints.
Rgb floor_at(float x, float y)
{
    int tx = int(x / 64), ty = int(y / 64);
    bool dark = (tx + ty) % 2 == 1;
    float fx = std::fmod(x, 64.0f), fy = std::fmod(y, 64.0f);
    float turbulence = fractal_noise(x / 32, y / 32, 8, 5, dark ? 71 : 72);
    float vein = std::abs(std::sin((x + y) / 256 * 6.2831853f * 2 + turbulence * 9));
    vein = std::pow(1 - vein, 8.0f);
    Rgb stone = dark ? mix(rgb(20, 54, 62), rgb(36, 90, 96), turbulence) : mix(rgb(170, 160, 140), rgb(215, 205, 185), turbulence);
    stone = mix(stone, dark ? rgb(160, 210, 200) : rgb(110, 90, 80), vein * 0.6f);
    float joint = std::min(std::min(fx, 64 - fx), std::min(fy, 64 - fy));
    if (joint < 1.2f) return rgb(30, 28, 26);
    float bevel = joint < 3 ? (fx < 3 || fy < 3 ? 1.15f : 0.8f) : 1.0f;
    return stone * bevel;
}

// The ceiling: brushed metal panels, 64 pixels each, with rivets, and a
// light panel in every other one.
Rgb ceiling_at(float x, float y)
{
    int px = int(x / 64), py = int(y / 64);
    float fx = std::fmod(x, 64.0f), fy = std::fmod(y, 64.0f);
    float brushed = value_noise(x / 64, y / 2, 4, 81) * 0.6f + value_noise(x / 16, y / 1, 16, 82) * 0.4f;
    float stain = fractal_noise(x / 64, y / 64, 4, 4, 83);
    Rgb metal = mix(mix(rgb(60, 66, 80), rgb(126, 130, 142), brushed), rgb(96, 84, 70), stain * 0.35f);
    // Light from the lamps on the panels around them: the nearest lamp
    // centre lies at most one panel away in each direction.
    float lit = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            if ((px + dx + py + dy) % 2 != 0) continue;
            float lx = (px + dx) * 64 + 32.0f, ly = (py + dy) * 64 + 32.0f;
            float d2 = (x - lx) * (x - lx) + (y - ly) * (y - ly);
            lit += std::exp(-d2 / (48 * 48));
        }
    metal = metal * (0.55f + 0.7f * lit) + rgb(40, 34, 20) * lit;
    bool lamp = (px + py) % 2 == 0;
    if (lamp && fx > 12 && fx < 52 && fy > 12 && fy < 52) {
        float gx = std::fmod(fx - 12, 8.0f), gy = std::fmod(fy - 12, 8.0f);
        bool grid = gx < 1 || gy < 1;
        float centre = 1 - (std::abs(fx - 32) + std::abs(fy - 32)) / 60;
        float tube = 0.5f + 0.5f * std::cos((fy - 32) / 20 * 3.14159f);   // two tubes behind the diffuser
        return grid ? rgb(150, 150, 140) * (0.8f + 0.3f * centre) : mix(rgb(200, 186, 150), rgb(255, 250, 235), centre * 0.5f + tube * 0.5f);
    }
    if (lamp && fx > 9 && fx < 55 && fy > 9 && fy < 55) return rgb(40, 40, 46);   // the lamp's frame
    float seam = std::min(std::min(fx, 64 - fx), std::min(fy, 64 - fy));
    if (seam < 1.5f) return rgb(18, 18, 22);
    for (float rx : {5.0f, 59.0f})
        for (float ry : {5.0f, 59.0f}) {
            float d = (fx - rx) * (fx - rx) + (fy - ry) * (fy - ry);
            if (d < 4) return mix(rgb(200, 205, 215), rgb(60, 60, 70), std::clamp((fx - rx + fy - ry) / 4 + 0.5f, 0.0f, 1.0f));
        }
    return metal * (seam < 3 ? 1.2f : 1.0f);
}

}  // namespace

Picture draw_title(int number) { return number == 1 ? title_grid() : title_rays(); }

Picture draw_plane(int number) { return texture(number == 1 ? floor_at : ceiling_at); }

std::vector<float> draw_particle(int size)
{
    std::vector<float> light(size_t(size) * size);
    float centre = size / 2.0f, edge = size / 2.0f - 1;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Averaged over 4x4 points of the pixel for a smooth rim.
            float sum = 0;
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) {
                    float dx = x + (i + 0.5f) / 4 - centre, dy = y + (j + 0.5f) / 4 - centre;
                    float r = std::sqrt(dx * dx + dy * dy) / edge;
                    if (r >= 1) continue;
                    float halo = std::exp(-r * r * 4) - std::exp(-4.0f);
                    float core = std::exp(-r * r * 40);
                    sum += halo / (1 - std::exp(-4.0f)) * 0.75f + core * 0.25f;
                }
            light[size_t(y) * size + x] = sum / 16;
        }
    return light;
}
