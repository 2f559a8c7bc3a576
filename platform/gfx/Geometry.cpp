/*
 * Computes with rectangles and affine transforms as plain values, with no shared state. The
 * rectangle functions normalize through the edge getters or standardized(), so a negative width or
 * height acts as its mirror image. Transforms multiply in row-vector order, and inverted() asks
 * isInvertible() before it divides by the determinant.
 */
#include "platform/gfx/Geometry.h"

#include <algorithm>

namespace vorn::gfx {

bool Rect::intersects(const Rect& o) const {
    // A zero-width rectangle at x = 5 would pass the comparisons below against one spanning 0 to
    // 10, so empty ones are ruled out first.
    if (isEmpty() || o.isEmpty()) return false;
    return minX() < o.maxX() && o.minX() < maxX() && minY() < o.maxY() && o.minY() < maxY();
}

Rect Rect::insetBy(double dx, double dy) const {
    Rect r = standardized();
    // The size stops at 0 but the origin still moves: width 10 with dx = 6 gives width 0 at x + 6.
    return {r.origin.x + dx, r.origin.y + dy, std::max(0.0, r.size.width - 2 * dx),
            std::max(0.0, r.size.height - 2 * dy)};
}

Rect Rect::inset(const EdgeInsets& in) const {
    Rect r = standardized();
    return {r.origin.x + in.left, r.origin.y + in.top, std::max(0.0, r.size.width - in.left - in.right),
            std::max(0.0, r.size.height - in.top - in.bottom)};
}

Rect Rect::intersection(const Rect& o) const {
    if (!intersects(o)) return {};
    const double x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
    const double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::unionWith(const Rect& o) const {
    // An empty rectangle adds nothing; otherwise one at the origin would stretch the union to (0,
    // 0).
    if (isEmpty()) return o.standardized();
    if (o.isEmpty()) return standardized();
    const double x0 = std::min(minX(), o.minX()), y0 = std::min(minY(), o.minY());
    const double x1 = std::max(maxX(), o.maxX()), y1 = std::max(maxY(), o.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::integral() const {
    const double x0 = std::floor(minX()), y0 = std::floor(minY());
    return {x0, y0, std::ceil(maxX()) - x0, std::ceil(maxY()) - y0};
}

AffineTransform AffineTransform::rotation(double angle) {
    const double co = std::cos(angle), si = std::sin(angle);
    return {co, si, -si, co, 0, 0};
}

AffineTransform AffineTransform::concatenated(const AffineTransform& t) const {
    return {a * t.a + b * t.c, a * t.b + b * t.d,          c * t.a + d * t.c,
            c * t.b + d * t.d, tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
}

bool AffineTransform::isInvertible() const {
    const double det = a * d - b * c;
    return std::isfinite(det) && det != 0;
}

AffineTransform AffineTransform::inverted() const {
    if (!isInvertible()) return {};
    const double det = a * d - b * c;
    // The last two entries carry (-tx, -ty) through the inverted 2x2 part.
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}

Rect AffineTransform::apply(const Rect& r) const {
    // After a rotation any corner can be the extreme one, so all four count.
    const Point p[4] = {apply(Point{r.minX(), r.minY()}), apply(Point{r.maxX(), r.minY()}),
                        apply(Point{r.minX(), r.maxY()}), apply(Point{r.maxX(), r.maxY()})};
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const auto& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

} // namespace vorn::gfx
