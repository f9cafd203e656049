// A small painter for the picture maker: floating-point RGB canvases drawn
// at a multiple of the final size and averaged down, so that every edge is
// smooth; shapes, gradients, glows and noise that repeat exactly.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

struct Rgb {
    float r = 0, g = 0, b = 0;
};
inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator-(Rgb a, Rgb b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
inline Rgb operator*(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }
inline Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
inline Rgb mix(Rgb a, Rgb b, float t) { return a + (b - a) * t; }
// A colour from 0-255 components.
inline Rgb rgb(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f}; }

struct Point {
    float x, y;
};

// A canvas of width x height pixels in the final picture's coordinates,
// stored `scale` times finer.
struct Canvas {
    int width, height, scale;
    std::vector<Rgb> pixels;   // (width * scale) x (height * scale)

    Canvas(int width, int height, int scale);
    Rgb& at(int sx, int sy) { return pixels[size_t(sy) * width * scale + sx]; }

    // Every fine pixel whose centre passes `inside` gets `paint`, blended
    // by `alpha`.  Coordinates are those of the final picture.
    using Shader = std::function<Rgb(float x, float y)>;
    void fill(float x0, float y0, float x1, float y1, const std::function<bool(float, float)>& inside,
              const Shader& paint, float alpha = 1);
    void rect(float x0, float y0, float x1, float y1, Rgb colour, float alpha = 1);
    void rect(float x0, float y0, float x1, float y1, const Shader& paint, float alpha = 1);
    void polygon(const std::vector<Point>& points, Rgb colour, float alpha = 1);
    void polygon(const std::vector<Point>& points, const Shader& paint, float alpha = 1);
    void ellipse(float cx, float cy, float rx, float ry, Rgb colour, float alpha = 1);
    // Adds colour x exp(-d^2 / r^2) around (cx, cy), out to 3 r.
    void glow(float cx, float cy, float radius, Rgb colour, float squashY = 1);
    // Applies `shade` to every fine pixel.
    void each(const std::function<Rgb(Rgb, float x, float y)>& shade);

    // The final picture: each block of scale x scale averaged.
    std::vector<Rgb> resolve() const;
};

// Noise that repeats with the period given (in lattice cells); a hash of
// integers otherwise.  Values 0..1.
float hash01(int x, int y, int seed);
float value_noise(float x, float y, int period, int seed);
// Sum of octaves of value_noise, period doubling with each octave.
float fractal_noise(float x, float y, int period, int octaves, int seed);

inline float clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
inline float smoothstep(float a, float b, float v)
{
    float t = clamp01((v - a) / (b - a));
    return t * t * (3 - 2 * t);
}
