#pragma once

#include <cmath>

namespace vorn::gfx {

// Lengths are points; x grows to the right and y downwards.
struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

// Space kept clear inside a rectangle (top, left, bottom, right).
struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(Point o, Size s) : origin(o), size(s) {}
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}

    // The edges read a rectangle with a negative width or height as its mirror image.
    double minX() const { return std::fmin(origin.x, origin.x + size.width); }
    double minY() const { return std::fmin(origin.y, origin.y + size.height); }
    double maxX() const { return std::fmax(origin.x, origin.x + size.width); }
    double maxY() const { return std::fmax(origin.y, origin.y + size.height); }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    double width() const { return std::fabs(size.width); }
    double height() const { return std::fabs(size.height); }
    Point mid() const { return {midX(), midY()}; }

    bool isEmpty() const { return !(width() > 0) || !(height() > 0); }
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    bool intersects(const Rect& o) const;

    Rect standardized() const { return {minX(), minY(), width(), height()}; }
    // Smaller by dx on the left and the right and dy at the top and the bottom (larger for negative values).
    Rect insetBy(double dx, double dy) const;
    Rect inset(const EdgeInsets& in) const;
    Rect offsetBy(double dx, double dy) const {
        return {origin.x + dx, origin.y + dy, size.width, size.height};
    }
    // The common part; an empty rectangle at the origin when there is none.
    Rect intersection(const Rect& o) const;
    Rect unionWith(const Rect& o) const;
    // The smallest rectangle on whole numbers that holds this one.
    Rect integral() const;

    bool operator==(const Rect&) const = default;
};

// A 2-D affine transform: x' = a x + c y + tx, y' = b x + d y + ty.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineTransform identity() { return {}; }
    static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    // Angle in radians; positive turns clockwise on screen (y grows downwards).
    static AffineTransform rotation(double angle);

    bool isIdentity() const { return *this == AffineTransform{}; }

    // This transform, then `then`.
    AffineTransform concatenated(const AffineTransform& then) const;
    // The translation, scale or rotation applied before this transform.
    AffineTransform translated(double x, double y) const { return translation(x, y).concatenated(*this); }
    AffineTransform scaled(double sx, double sy) const { return scale(sx, sy).concatenated(*this); }
    AffineTransform rotated(double angle) const { return rotation(angle).concatenated(*this); }
    // The identity when the transform cannot be inverted (its determinant is 0 or not finite).
    AffineTransform inverted() const;
    bool isInvertible() const;

    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Size apply(Size s) const { return {a * s.width + c * s.height, b * s.width + d * s.height}; }
    // The bounding box of the transformed rectangle.
    Rect apply(const Rect& r) const;

    bool operator==(const AffineTransform&) const = default;
};

} // namespace vorn::gfx
