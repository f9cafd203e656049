// The four party photographs: the hall of computers, people at their
// screens, the stage with its projection, and the night outside the hall.
#include <algorithm>
#include <array>
#include <string>

#include "pictures.h"

namespace {

constexpr int W = 320, H = 240, SCALE = 3;

// Film: highlights roll off, corners darken, a little grain.
void develop(Canvas& c, int seed, float exposure = 1, float grain = 0.035f)
{
    c.each([&](Rgb p, float x, float y) {
        auto tone = [&](float v) { return 1 - std::exp(-std::max(v, 0.0f) * 1.5f * exposure); };
        Rgb t = {tone(p.r), tone(p.g), tone(p.b)};
        float dx = (x - W / 2.0f) / (W / 2.0f), dy = (y - H / 2.0f) / (H / 2.0f);
        float vignette = 1 - 0.35f * (dx * dx + dy * dy) * 0.5f;
        float n = (hash01(int(x * SCALE), int(y * SCALE), seed) - 0.5f) * grain;
        return Rgb{t.r * vignette + n, t.g * vignette + n, t.b * vignette + n};
    });
}

Picture finish(const Canvas& c) { return {W, H, c.resolve()}; }

// A seated or standing person seen from behind or the side: head, neck and
// shoulders, in `colour`, the head of radius r at (x, y).
void person(Canvas& c, float x, float y, float r, Rgb colour, float lean = 0)
{
    c.polygon({{x - 2.6f * r, y + 5.5f * r}, {x - 2.3f * r + lean, y + 1.9f * r}, {x - 1.2f * r + lean, y + 1.3f * r},
               {x + 1.2f * r + lean, y + 1.3f * r}, {x + 2.3f * r + lean, y + 1.9f * r}, {x + 2.6f * r, y + 5.5f * r}},
              colour);
    c.rect(x - 0.45f * r + lean * 0.5f, y + 0.6f * r, x + 0.45f * r + lean * 0.5f, y + 1.5f * r, colour);
    c.ellipse(x + lean * 0.3f, y, 0.92f * r, 1.05f * r, colour);
}

// The same figure lit from behind: a bright rim, then the dark figure a
// little lower and narrower, so that the light shows only on the outline.
void backlit_person(Canvas& c, float x, float y, float r, Rgb dark, Rgb rim, float lean = 0)
{
    person(c, x, y, r, rim, lean);
    person(c, x, y + 0.12f * r, r * 0.96f, dark, lean);
}

// ---------------------------------------------------------------------------
// 1: the hall, rows of tables with computers, seen from the gallery.

struct Camera {
    float height, focal, horizon;
    Point project(float X, float Y, float Z) const { return {W / 2.0f + focal * X / Z, horizon - focal * (Y - height) / Z}; }
};

Rgb screen_colour(int kind)
{
    switch (kind % 5) {
    case 0: return rgb(90, 150, 255);    // a desktop
    case 1: return rgb(70, 230, 120);    // a terminal
    case 2: return rgb(255, 120, 200);   // a demo
    case 3: return rgb(230, 230, 255);   // an editor
    default: return rgb(120, 210, 255);  // a tracker
    }
}

Picture hall()
{
    Canvas c(W, H, SCALE);
    const Camera cam{3.2f, 230, 70};
    const Rgb haze = rgb(38, 40, 62);
    auto fog = [&](Rgb colour, float z) { return mix(colour, haze, 1 - std::exp(-z / 38)); };
    const float wallX = 11, ceiling = 9, farZ = 48;

    // Ceiling, walls, far wall and floor as four quads.
    auto quad = [&](std::vector<std::array<float, 3>> corners, auto shade) {
        std::vector<Point> points;
        for (auto& p : corners) points.push_back(cam.project(p[0], p[1], p[2]));
        c.polygon(points, shade);
    };
    const float nearZ = 1.2f;
    quad({{-wallX, ceiling, nearZ}, {wallX, ceiling, nearZ}, {wallX, ceiling, farZ}, {-wallX, ceiling, farZ}},
         [&](float, float y) { return fog(rgb(22, 22, 34), 2 + y * 0.4f); });
    for (float side : {-1.0f, 1.0f})
        quad({{side * wallX, 0, nearZ}, {side * wallX, ceiling, nearZ}, {side * wallX, ceiling, farZ}, {side * wallX, 0, farZ}},
             [&](float x, float y) {
                 float z = cam.focal * wallX / std::max(1.0f, std::abs(x - W / 2.0f));
                 float band = y > 60 && y < 200 && std::fmod(z, 4.0f) < 2.6f && std::abs(x - W / 2.0f) > 20 ? 1.0f : 0.0f;
                 Rgb wall = mix(rgb(48, 44, 58), rgb(64, 36, 40), band * 0.5f);
                 return fog(wall, z);
             });
    Point farTop = cam.project(-wallX, ceiling, farZ), farBottom = cam.project(wallX, 0, farZ);
    c.rect(farTop.x, farTop.y, farBottom.x, farBottom.y, fog(rgb(56, 50, 70), farZ * 0.7f));
    quad({{-wallX, 0, nearZ}, {wallX, 0, nearZ}, {wallX, 0, farZ}, {-wallX, 0, farZ}}, [&](float x, float y) {
        float z = cam.focal * cam.height / std::max(0.5f, y - cam.horizon);
        float X = (x - W / 2.0f) * z / cam.focal;
        // A sports floor with its court lines.
        float line = (std::abs(std::fmod(z + 100, 14.0f) - 7) < 0.06f || std::abs(std::abs(X) - 8) < 0.05f) ? 1.0f : 0.0f;
        Rgb floor = mix(rgb(96, 58, 34), rgb(190, 180, 150), line * 0.6f);
        return fog(floor * (0.55f + 0.1f * fractal_noise(X, z, 0, 3, 11)), z);
    });

    // The banner on the far wall.
    {
        Point a = cam.project(-5.5f, 6.6f, farZ - 0.1f), b = cam.project(5.5f, 5.2f, farZ - 0.1f);
        c.rect(a.x, a.y, b.x, b.y, fog(rgb(170, 40, 60), farZ * 0.6f));
        std::vector<float> mask = text_mask(c, "DejaVu Sans:bold", "BORVINT PARTY 7", (b.y - a.y) * 0.62f, (a.x + b.x) / 2,
                                            b.y - (b.y - a.y) * 0.25f);
        paint_mask(c, mask, [&](float, float) { return fog(rgb(250, 230, 160), farZ * 0.5f); });
    }
    // Roof trusses and the lamps under them.
    for (float z = 4; z < farZ; z += 4) {
        Point l = cam.project(-wallX, ceiling - 0.3f, z), r = cam.project(wallX, ceiling - 0.3f, z);
        float t = std::max(0.6f, 3 * cam.focal / z / 60);
        c.rect(l.x, l.y - t, r.x, l.y + t, fog(rgb(14, 14, 20), z));
        for (float X : {-6.0f, 0.0f, 6.0f}) {
            Point p = cam.project(X, ceiling - 0.8f, z + 2);
            c.glow(p.x, p.y, 1.2f + 40 / z, fog(rgb(255, 230, 190), z) * (0.9f * std::exp(-z / 40)));
            Point f = cam.project(X, 0, z + 2);   // its reflection on the floor
            c.glow(f.x, f.y, 2 + 60 / z, rgb(120, 90, 60) * (0.25f * std::exp(-z / 30)), 0.35f);
        }
    }

    // Tables along the hall, drawn from the back to the front.
    struct Item {
        float z;
        int row, seat;
    };
    const float rows[] = {-7.0f, -3.0f, 3.0f, 7.0f};
    std::vector<Item> items;
    for (int row = 0; row < 4; ++row)
        for (int seat = 0; seat < 36; ++seat) items.push_back({2.2f + seat * 1.2f, row, seat});
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.z > b.z; });
    for (const Item& item : items) {
        float xc = rows[item.row], z = item.z;
        float side = xc < 0 ? 1.0f : -1.0f;   // the table's edge that faces the aisle
        float edge = xc + side * 0.8f, back = xc - side * 0.8f;
        int id = item.row * 100 + item.seat;
        auto P = [&](float X, float Y, float Z) { return cam.project(X, Y, Z); };
        Rgb cloth = fog(rgb(96, 96, 108), z);
        c.polygon({P(back, 0.75f, z), P(edge, 0.75f, z), P(edge, 0.75f, z + 1.2f), P(back, 0.75f, z + 1.2f)}, cloth * 0.7f);
        c.polygon({P(edge, 0.75f, z), P(edge, 0.0f, z), P(edge, 0.0f, z + 1.2f), P(edge, 0.75f, z + 1.2f)}, fog(rgb(40, 40, 52), z));
        // The monitor facing the other way, its back seen between ours.
        float bz = z + 0.7f;
        c.polygon({P(xc - side * 0.1f, 0.78f, bz), P(xc - side * 0.1f, 1.2f, bz), P(xc - side * 0.1f, 1.2f, bz + 0.42f),
                   P(xc - side * 0.1f, 0.78f, bz + 0.42f)},
                  fog(rgb(70, 68, 64), z));
        // Our monitor: the top of its case, then the front with the screen.
        float mz = z + 0.15f, mx = xc + side * 0.1f, front = xc + side * 0.5f;
        c.polygon({P(mx, 1.22f, mz), P(front, 1.22f, mz), P(front, 1.22f, mz + 0.42f), P(mx, 1.22f, mz + 0.42f)}, fog(rgb(150, 145, 130), z));
        c.polygon({P(front, 0.78f, mz), P(front, 1.22f, mz), P(front, 1.22f, mz + 0.42f), P(front, 0.78f, mz + 0.42f)}, fog(rgb(120, 116, 104), z));
        bool on = hash01(id, 1, 5) < 0.9f;
        Rgb screen = screen_colour(int(hash01(id, 2, 5) * 5));
        if (on) {
            std::vector<Point> glass = {P(front + side * 0.01f, 0.84f, mz + 0.05f), P(front + side * 0.01f, 1.17f, mz + 0.05f),
                                        P(front + side * 0.01f, 1.17f, mz + 0.37f), P(front + side * 0.01f, 0.84f, mz + 0.37f)};
            c.polygon(glass, [&](float, float y) { return fog(screen * (1.1f + 0.3f * std::sin(y * 2.1f + float(id))), z * 0.5f); });
            Point centre = P(front, 1.0f, mz + 0.21f);
            c.glow(centre.x, centre.y, 0.9f + 60 / z, screen * (0.5f * std::exp(-z / 45)));
        }
        // Its user, sitting at the aisle side of the table.
        if (hash01(id, 3, 5) < 0.75f) {
            float px = xc + side * 1.25f;
            Point head = P(px, 1.3f, mz + 0.21f);
            float r = 0.13f * cam.focal / (mz + 0.21f);
            Rgb dark = fog(rgb(18, 16, 22), z * 0.8f);
            Rgb rim = on ? mix(dark, screen, 0.45f * std::exp(-z / 40)) : dark;
            backlit_person(c, head.x, head.y, r, dark, rim, side * -0.3f * r);
        }
    }
    develop(c, 101);
    return finish(c);
}

// ---------------------------------------------------------------------------
// 2: people at their screens, close up from behind.

// What a screen shows, at (u, v) in 0..1 across and down.
Rgb screen_content(int kind, float u, float v)
{
    switch (kind) {
    case 0: {   // source code: indented lines of coloured words on blue
        int line = int(v * 22);
        float indent = float(int(hash01(line, 0, 7) * 4)) * 0.06f + 0.04f;
        float length = indent + 0.2f + hash01(line, 1, 7) * 0.6f;
        bool word = u > indent && u < length && std::fmod(v * 22, 1.0f) < 0.6f && hash01(int(u * 40), line, 9) > 0.18f;
        Rgb ink = hash01(line, 2, 7) < 0.3f ? rgb(255, 240, 120) : hash01(line, 3, 7) < 0.5f ? rgb(120, 255, 255) : rgb(220, 220, 220);
        return word ? ink : rgb(10, 20, 120);
    }
    case 1: {   // a demo: a tunnel of rings and checks
        float dx = u - 0.5f, dy = v - 0.5f;
        float r = std::sqrt(dx * dx + dy * dy) + 0.001f, a = std::atan2(dy, dx);
        float depth = 0.3f / r;
        bool check = (int(depth * 4) + int((a + 3.2f) * 3)) % 2 == 0;
        float light = std::min(1.0f, r * 2.2f);
        return (check ? rgb(255, 90, 40) : rgb(90, 30, 160)) * light;
    }
    default: {  // a tracker: columns of notes
        int row = int(v * 24), column = int(u * 4);
        float inColumn = std::fmod(u * 4, 1.0f);
        bool note = inColumn > 0.08f && inColumn < 0.85f && std::fmod(v * 24, 1.0f) < 0.7f && hash01(row, column, 3) < 0.55f;
        if (row == 12) return note ? rgb(0, 0, 0) : rgb(150, 200, 255);
        if (inColumn < 0.04f) return rgb(90, 90, 120);
        return note ? (inColumn < 0.35f ? rgb(255, 255, 255) : rgb(120, 255, 120)) : rgb(0, 0, 40);
    }
    }
}

Picture screens()
{
    Canvas c(W, H, SCALE);
    // A dark hall with the far screens out of focus.
    c.rect(0, 0, W, H, [](float, float y) { return mix(rgb(18, 18, 34), rgb(30, 26, 40), y / H); });
    for (int i = 0; i < 70; ++i) {
        float x = hash01(i, 0, 21) * W, y = 40 + hash01(i, 1, 21) * 70;
        c.glow(x, y, 2 + hash01(i, 2, 21) * 5, screen_colour(i) * (0.12f + 0.2f * hash01(i, 3, 21)));
    }
    for (int i = 0; i < 6; ++i) c.glow(20 + i * 56.0f, 8, 10, rgb(255, 220, 170) * 0.35f, 0.6f);
    // The table.
    c.polygon({{0, 150}, {W, 140}, {W, H}, {0, H}}, [](float x, float y) { return mix(rgb(90, 86, 80), rgb(40, 38, 36), (y - 140) / 100 + x / 2000); });

    struct Monitor {
        float x, y, w, h;
        int kind;
    } monitors[] = {{12, 58, 94, 74, 0}, {118, 48, 100, 80, 1}, {230, 60, 86, 70, 2}};
    for (const Monitor& m : monitors) {
        Rgb bezel = rgb(170, 162, 140);
        c.rect(m.x - 8, m.y - 8, m.x + m.w + 8, m.y + m.h + 12, [&](float, float y) { return bezel * (0.35f + 0.25f * (y - m.y) / m.h); });
        c.rect(m.x + m.w * 0.3f, m.y + m.h + 12, m.x + m.w * 0.7f, m.y + m.h + 22, bezel * 0.25f);   // the stand
        c.rect(m.x, m.y, m.x + m.w, m.y + m.h, [&](float x, float y) {
            float u = (x - m.x) / m.w, v = (y - m.y) / m.h;
            float curve = 1 - 0.25f * ((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f));   // the tube's fall-off
            float scan = 0.88f + 0.12f * std::sin(y * SCALE * 1.7f);
            return screen_content(m.kind, u, v) * (curve * scan * 1.05f);
        });
        Rgb average = m.kind == 0 ? rgb(60, 70, 200) : m.kind == 1 ? rgb(200, 80, 120) : rgb(80, 140, 120);
        c.glow(m.x + m.w / 2, m.y + m.h / 2, m.w * 0.75f, average * 0.22f);
        c.glow(m.x + m.w / 2, m.y + m.h + 28, m.w * 0.5f, average * 0.3f, 0.3f);   // light on the table
        // A keyboard in front.
        c.polygon({{m.x + 4, m.y + m.h + 40}, {m.x + m.w - 4, m.y + m.h + 40}, {m.x + m.w + 6, m.y + m.h + 62}, {m.x - 6, m.y + m.h + 62}},
                  [&](float x, float y) {
                      bool key = std::fmod(x * 0.7f, 1.0f) < 0.75f && std::fmod(y * 0.6f, 1.0f) < 0.7f;
                      return (key ? rgb(120, 114, 100) : rgb(50, 48, 44)) * 0.8f + average * 0.15f;
                  });
    }
    // A can and a tangle of cables.
    c.rect(292, 150, 306, 176, [](float x, float) { return mix(rgb(200, 30, 30), rgb(60, 10, 10), std::abs(x - 296) / 10); });
    for (int i = 0; i < 5; ++i) {
        float y0 = 190 + i * 9.0f;
        c.polygon({{0, y0}, {W, y0 - 20 + hash01(i, 0, 8) * 30}, {W, y0 - 18 + hash01(i, 0, 8) * 30}, {0, y0 + 2}}, rgb(20, 20, 22));
    }
    // Three of us in front of the screens, lit by them.
    backlit_person(c, 58, 150, 21, rgb(14, 12, 16), rgb(80, 90, 190), 3);
    backlit_person(c, 172, 146, 24, rgb(12, 10, 14), rgb(200, 90, 130), -2);
    backlit_person(c, 276, 158, 20, rgb(14, 12, 16), rgb(80, 170, 130), 4);
    develop(c, 202, 1.05f);
    return finish(c);
}

// ---------------------------------------------------------------------------
// 3: the stage and its big projection, over the crowd.

Rgb projection(float u, float v)
{
    // A plasma under a spinning seven.
    float p = std::sin(u * 9) + std::sin(v * 7 + u * 3) + std::sin((u + v) * 5 + 1) + std::sin(std::sqrt((u - 0.5f) * (u - 0.5f) * 60 + (v - 0.4f) * (v - 0.4f) * 60));
    Rgb plasma = {0.5f + 0.5f * std::sin(p * 1.6f), 0.5f + 0.5f * std::sin(p * 1.6f + 2.1f), 0.5f + 0.5f * std::sin(p * 1.6f + 4.2f)};
    return plasma * 0.9f;
}

Picture stage()
{
    Canvas c(W, H, SCALE);
    c.rect(0, 0, W, H, [](float, float y) { return mix(rgb(10, 8, 20), rgb(24, 16, 30), y / H); });
    // The screen, with its frame and the light it throws into the haze.
    const float sx0 = 62, sy0 = 30, sx1 = 258, sy1 = 138;
    c.rect(sx0 - 3, sy0 - 3, sx1 + 3, sy1 + 3, rgb(30, 30, 34));
    c.rect(sx0, sy0, sx1, sy1, [&](float x, float y) { return projection((x - sx0) / (sx1 - sx0), (y - sy0) / (sy1 - sy0)); });
    std::vector<float> seven = text_mask(c, "DejaVu Sans:bold", "7", 80, (sx0 + sx1) / 2, 118);
    paint_mask(c, blur_mask(c, seven, 4), [](float, float) { return rgb(0, 0, 0); }, 0.6f);
    paint_mask(c, seven, [&](float, float y) { return mix(rgb(255, 255, 255), rgb(255, 200, 80), (y - 50) / 70); });
    c.glow((sx0 + sx1) / 2, (sy0 + sy1) / 2, 110, rgb(90, 70, 110) * 0.25f, 0.7f);
    // The stage under it, and the speakers at its sides.
    c.polygon({{20, 150}, {300, 150}, {320, 168}, {0, 168}}, [](float x, float) { return rgb(40, 30, 34) * (0.7f + 0.3f * std::sin(x * 0.05f)); });
    for (float x : {24.0f, 270.0f}) {
        c.rect(x, 76, x + 28, 150, rgb(16, 14, 18));
        for (float y : {88.0f, 110.0f, 132.0f}) c.ellipse(x + 14, y, 9, 9, rgb(36, 32, 40));
    }
    // The truss and its coloured spots, their beams in the haze.
    c.rect(0, 12, W, 18, rgb(40, 40, 48));
    const Rgb spots[] = {rgb(255, 60, 60), rgb(60, 120, 255), rgb(255, 220, 80), rgb(80, 255, 160), rgb(200, 80, 255)};
    for (int i = 0; i < 5; ++i) {
        float x = 30 + i * 65.0f, tx = x + (i - 2) * -22.0f;
        c.polygon({{x - 3, 18}, {x + 3, 18}, {tx + 30, 168}, {tx - 30, 168}}, [&](float px, float y) {
            float t = (y - 18) / 150;
            float centre = x + (tx - x) * t, half = 3 + 27 * t;
            float across = 1 - std::abs(px - centre) / half;   // brightest along the beam's axis
            float dust = 0.6f + 0.4f * fractal_noise(px / 12, y / 12, 0, 3, 40 + i);
            return spots[i] * ((1 - t) * 0.35f * dust * across * across);
        }, 0.5f);
        c.glow(x, 20, 5, spots[i] * 1.2f);
    }
    // The projector's beam from behind the crowd.
    c.polygon({{150, 240}, {170, 240}, {sx1, sy1}, {sx0, sy1}}, [](float x, float y) {
        return rgb(140, 130, 170) * (0.08f + 0.05f * fractal_noise(x / 10, y / 10, 0, 3, 77));
    }, 0.5f);
    // The crowd, row after row, nearer ones bigger, some hands up.
    for (int row = 0; row < 5; ++row) {
        float y = 168 + row * 16.0f, r = 5 + row * 2.6f;
        int count = 26 - row * 4;
        Rgb dark = rgb(12, 10, 16) * (1.0f - row * 0.1f);
        Rgb rim = mix(dark, rgb(150, 120, 200), 0.5f - row * 0.07f);
        for (int i = 0; i < count; ++i) {
            float x = (i + 0.5f + (hash01(i, row, 31) - 0.5f) * 0.6f) * W / float(count);
            float hy = y + hash01(i, row, 32) * 6;
            if (hash01(i, row, 33) < 0.15f) {   // an arm raised to the show
                Rgb arm = mix(dark, rim, 0.5f);
                float lean = (hash01(i, row, 34) - 0.5f) * r * 2;
                c.polygon({{x + r * 0.6f, hy + r}, {x + r * 1.3f, hy + r}, {x + r * 1.3f + lean, hy - r * 3.2f}, {x + r * 0.8f + lean, hy - r * 3.2f}}, arm);
                c.ellipse(x + r * 1.05f + lean, hy - r * 3.4f, r * 0.45f, r * 0.5f, arm);
            }
            backlit_person(c, x, hy, r, dark, rim, (hash01(i, row, 35) - 0.5f) * r);
        }
    }
    develop(c, 303, 1.1f);
    return finish(c);
}

// ---------------------------------------------------------------------------
// 4: the night outside the hall.

Picture night()
{
    Canvas c(W, H, SCALE);
    const float horizon = 150;
    c.rect(0, 0, W, horizon + 1, [&](float x, float y) {
        float t = y / horizon;
        Rgb sky = mix(rgb(6, 8, 30), rgb(40, 30, 80), t * t);
        sky = mix(sky, rgb(120, 60, 60), std::pow(t, 6.0f) * 0.6f);   // the town's light low in the sky
        float star = hash01(int(x * 1.3f), int(y * 1.3f), 41);
        if (star > 0.9965f) sky = sky + rgb(255, 250, 230) * ((star - 0.9965f) / 0.0035f * (1 - t));
        return sky;
    });
    // The moon.
    c.glow(262, 38, 24, rgb(80, 90, 130) * 0.35f);
    c.fill(250, 26, 274, 50, [](float x, float y) { return (x - 262) * (x - 262) + (y - 38) * (y - 38) < 100; },
           [](float x, float y) { return rgb(235, 232, 210) * (0.85f + 0.15f * fractal_noise(x / 3, y / 3, 0, 3, 44)); });
    // Hills and the trees at the sides.
    c.fill(0, 100, W, horizon + 2, [&](float x, float y) { return y > horizon - 12 - 14 * fractal_noise(x / 40, 0, 0, 3, 45); },
           [](float, float) { return rgb(10, 12, 24); });
    for (float tx : {18.0f, 44.0f, 296.0f}) {
        c.fill(tx - 30, 60, tx + 30, horizon + 4, [&](float x, float y) {
            float dx = (x - tx) / 24, dy = (y - 100) / 45;
            return dx * dx + dy * dy < 0.8f + 0.5f * fractal_noise(x / 5, y / 5, 0, 3, 46);
        }, [](float, float) { return rgb(6, 8, 14); });
        c.rect(tx - 2, 120, tx + 2, horizon + 4, rgb(6, 8, 14));
    }
    // The velodrome: a long low hall with a curved roof, its windows lit.
    const float bx0 = 64, bx1 = 258, roofTop = 92, eaves = 108, ground = horizon + 6;
    c.fill(bx0, roofTop, bx1, ground, [&](float x, float y) {
        float u = (x - bx0) / (bx1 - bx0) * 2 - 1;
        return y > roofTop + (eaves - roofTop) * u * u;
    }, [&](float x, float y) {
        if (y < eaves + 2) return mix(rgb(40, 44, 66), rgb(22, 24, 40), (y - roofTop) / (eaves - roofTop));
        bool window = y > 116 && y < 126 && std::fmod(x - bx0, 9.0f) > 2.5f;
        bool window2 = y > 132 && y < 140 && std::fmod(x - bx0 + 4, 12.0f) > 3.5f && std::abs(x - 161) > 24;
        if (window || window2) return rgb(255, 200, 110) * (0.7f + 0.3f * hash01(int(x / 9), int(y / 10), 47));
        return rgb(28, 28, 40);
    });
    // The open entrance, the banner above it and the light on the plaza.
    c.rect(140, 128, 182, ground, [](float, float y) { return mix(rgb(255, 230, 170), rgb(255, 180, 90), (y - 128) / 30); });
    c.rect(118, 110, 204, 124, rgb(150, 30, 50));
    std::vector<float> banner = text_mask(c, "DejaVu Sans:bold", "BORVINT PARTY 7", 8, 161, 120);
    paint_mask(c, banner, [](float, float) { return rgb(255, 235, 180); });
    c.rect(0, ground, W, H, [&](float x, float y) { return rgb(22, 20, 26) * (0.8f + 0.2f * fractal_noise(x / 6, y / 3, 0, 3, 48)); });
    c.glow(161, ground + 6, 40, rgb(255, 190, 100) * 0.5f, 0.35f);
    c.glow(161, 140, 30, rgb(255, 200, 120) * 0.35f);
    // Street lamps along the way in.
    for (float lx : {96.0f, 226.0f, 30.0f, 290.0f}) {
        float near = lx < 60 || lx > 260 ? 1.4f : 1.0f;
        float top = ground - 58 * near, foot = ground + (near - 1) * 60;
        c.rect(lx - 1 * near, top, lx + 1 * near, foot, rgb(14, 14, 18));
        c.glow(lx, top, 3 * near, rgb(255, 220, 150) * 1.3f);
        c.glow(lx, top, 14 * near, rgb(255, 190, 110) * 0.25f);
        c.glow(lx, foot, 22 * near, rgb(255, 190, 110) * 0.22f, 0.3f);
    }
    // People walking in, some carrying their computers.
    struct Walker {
        float x, y, r;
        bool carrying;
    } walkers[] = {{150, 152, 2.4f, false}, {172, 153, 2.5f, true}, {128, 160, 3.4f, true}, {200, 166, 4.2f, false},
                   {110, 182, 5.8f, true}, {238, 196, 7.0f, false}, {60, 210, 8.5f, true}};
    for (const Walker& w : walkers) {
        Rgb dark = rgb(8, 8, 12), rim = rgb(150, 110, 70);
        // Legs, then the body seen from behind, lit by the entrance.
        c.polygon({{w.x - 1.6f * w.r, w.y + 5 * w.r}, {w.x - 0.4f * w.r, w.y + 5 * w.r}, {w.x - 0.5f * w.r, w.y + 10 * w.r}, {w.x - 1.5f * w.r, w.y + 10 * w.r}}, dark);
        c.polygon({{w.x + 0.4f * w.r, w.y + 5 * w.r}, {w.x + 1.6f * w.r, w.y + 5 * w.r}, {w.x + 1.7f * w.r, w.y + 9.6f * w.r}, {w.x + 0.6f * w.r, w.y + 9.6f * w.r}}, dark);
        backlit_person(c, w.x, w.y, w.r, dark, rim);
        if (w.carrying) {   // a monitor in its box
            c.rect(w.x + 1.4f * w.r, w.y + 2.2f * w.r, w.x + 4.4f * w.r, w.y + 5.2f * w.r, rgb(120, 96, 64) * 0.45f);
            c.rect(w.x + 1.4f * w.r, w.y + 2.2f * w.r, w.x + 4.4f * w.r, w.y + 2.6f * w.r, rim * 0.6f);
        }
    }
    develop(c, 404, 1.2f, 0.04f);
    return finish(c);
}

}  // namespace

Picture draw_photo(int number)
{
    switch (number) {
    case 1: return hall();
    case 2: return screens();
    case 3: return stage();
    default: return night();
    }
}
