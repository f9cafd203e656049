// The painter of the picture maker.
#include "canvas.h"

#include <algorithm>

// Paints shapes onto a grid of pixels scale times finer than the final picture, starting from
// black, and averages that grid down at the end. The rect, polygon and ellipse calls each reduce
// to a bounding box, an inside test and a shader handed to fill, while glow and each write the
// fine pixels themselves. Everything lands in the one pixels array in call order, so later shapes
// cover or tint earlier ones, and resolve only reads it. The noise functions depend on nothing but
// their arguments, so a picture comes out the same each time.
Canvas::Canvas(int width, int height, int scale)
    : width(width), height(height), scale(scale), pixels(size_t(width) * height * scale * scale)
{
}

void Canvas::fill(float x0, float y0, float x1, float y1, const std::function<bool(float, float)>& inside,
                  const Shader& paint, float alpha)
{
    int fw = width * scale, fh = height * scale;
    // The box is rounded outward and then cut to the canvas, so no pixel of the shape is lost and
    // at() stays in range. With scale 3, x1 = 165.5 gives 496.5, rounded up to 497; inside then
    // decides on the centre of column 496.
    int sx0 = std::max(0, int(std::floor(x0 * scale))), sx1 = std::min(fw, int(std::ceil(x1 * scale)));
    int sy0 = std::max(0, int(std::floor(y0 * scale))), sy1 = std::min(fh, int(std::ceil(y1 * scale)));
    for (int sy = sy0; sy < sy1; ++sy) {
        float y = (sy + 0.5f) / scale;
        for (int sx = sx0; sx < sx1; ++sx) {
            float x = (sx + 0.5f) / scale;
            if (!inside(x, y))
                continue;
            Rgb& p = at(sx, sy);
            p = alpha >= 1 ? paint(x, y) : mix(p, paint(x, y), alpha);
        }
    }
}

void Canvas::rect(float x0, float y0, float x1, float y1, const Shader& paint, float alpha)
{
    // The far edges are excluded, so two rectangles sharing an edge never blend the same fine
    // pixel twice.
    fill(x0, y0, x1, y1, [&](float x, float y) { return x >= x0 && x < x1 && y >= y0 && y < y1; }, paint, alpha);
}

void Canvas::rect(float x0, float y0, float x1, float y1, Rgb colour, float alpha)
{
    // The lambda converts to a Shader but not to an Rgb, so this reaches the other overload and
    // does not recurse.
    rect(x0, y0, x1, y1, [&](float, float) { return colour; }, alpha);
}

void Canvas::polygon(const std::vector<Point>& points, const Shader& paint, float alpha)
{
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const Point& p : points) {
        x0 = std::min(x0, p.x); x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y); y1 = std::max(y1, p.y);
    }
    // Even-odd rule.
    auto inside = [&](float x, float y) {
        bool in = false;
        for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const Point &a = points[i], &b = points[j];
            // Comparing with > on both ends counts a vertex level with y for one side only, and
            // skips horizontal edges, which would divide by zero.
            if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
                in = !in;
        }
        return in;
    };
    fill(x0, y0, x1, y1, inside, paint, alpha);
}

void Canvas::polygon(const std::vector<Point>& points, Rgb colour, float alpha)
{
    polygon(points, [&](float, float) { return colour; }, alpha);
}

void Canvas::ellipse(float cx, float cy, float rx, float ry, Rgb colour, float alpha)
{
    fill(cx - rx, cy - ry, cx + rx, cy + ry,
         [&](float x, float y) {
             float dx = (x - cx) / rx, dy = (y - cy) / ry;
             return dx * dx + dy * dy <= 1;
         },
         [&](float, float) { return colour; }, alpha);
}

void Canvas::glow(float cx, float cy, float radius, Rgb colour, float squashY)
{
    // At three radii the falloff is exp(-9), about 0.0001, so the cut does not show.
    float reach = 3 * radius;
    float reachY = reach * squashY;
    int fw = width * scale, fh = height * scale;
    int sx0 = std::max(0, int((cx - reach) * scale)), sx1 = std::min(fw, int((cx + reach) * scale) + 1);
    int sy0 = std::max(0, int((cy - reachY) * scale)), sy1 = std::min(fh, int((cy + reachY) * scale) + 1);
    for (int sy = sy0; sy < sy1; ++sy) {
        float dy = ((sy + 0.5f) / scale - cy) / squashY;
        for (int sx = sx0; sx < sx1; ++sx) {
            float dx = (sx + 0.5f) / scale - cx;
            float k = std::exp(-(dx * dx + dy * dy) / (radius * radius));
            at(sx, sy) = at(sx, sy) + colour * k;
        }
    }
}

void Canvas::each(const std::function<Rgb(Rgb, float, float)>& shade)
{
    int fw = width * scale, fh = height * scale;
    for (int sy = 0; sy < fh; ++sy)
        for (int sx = 0; sx < fw; ++sx)
            at(sx, sy) = shade(at(sx, sy), (sx + 0.5f) / scale, (sy + 0.5f) / scale);
}

std::vector<Rgb> Canvas::resolve() const
{
    std::vector<Rgb> out(size_t(width) * height);
    float k = 1.0f / float(scale * scale);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Rgb sum;
            for (int j = 0; j < scale; ++j)
                for (int i = 0; i < scale; ++i)
                    sum = sum + pixels[size_t(y * scale + j) * width * scale + x * scale + i];
            out[size_t(y) * width + x] = sum * k;
        }
    return out;
}

float hash01(int x, int y, int seed)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // 24 bits fit a float exactly, so the result stays below 1.
    return float(h & 0xFFFFFF) / float(0x1000000);
}

float value_noise(float x, float y, int period, int seed)
{
    int ix = int(std::floor(x)), iy = int(std::floor(y));
    float fx = x - float(ix), fy = y - float(iy);
    // The second modulo brings negative cells into range: with period 8, -1 becomes 7. A period of
    // 0 means no repeat.
    auto wrap = [&](int v) { return period > 0 ? ((v % period) + period) % period : v; };
    auto corner = [&](int dx, int dy) { return hash01(wrap(ix + dx), wrap(iy + dy), seed); };
    float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    float top = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * sx;
    float bottom = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * sx;
    return top + (bottom - top) * sy;
}

float fractal_noise(float x, float y, int period, int octaves, int seed)
{
    float sum = 0, weight = 0, amplitude = 1;
    for (int o = 0; o < octaves; ++o) {
        sum += value_noise(x, y, period, seed + o * 101) * amplitude;
        weight += amplitude;
        amplitude *= 0.5f;
        x *= 2; y *= 2;
        // Period and coordinates double together, so each octave repeats over the same distance as
        // the first.
        period *= 2;
    }
    return sum / weight;
}
