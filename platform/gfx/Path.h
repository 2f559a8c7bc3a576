#pragma once

#include "platform/gfx/Geometry.h"

#include <optional>
#include <vector>

namespace vorn::gfx {

// The corners of a rectangle as the four bits of a corner mask.
namespace corner {
constexpr unsigned topLeft = 1;
constexpr unsigned topRight = 2;
constexpr unsigned bottomLeft = 4;
constexpr unsigned bottomRight = 8;
constexpr unsigned all = 15;
} // namespace corner

// A vector path of lines, arcs and curves. A value.
class Path {
public:
    struct Element {
        enum class Kind { Move, Line, Curve, Arc, Close };
        Kind kind = Kind::Move;
        Point p;           // end point (move, line, curve) or arc centre
        Point c1, c2;      // curve control points
        double radius = 0; // arc
        double start = 0;  // arc angles in radians
        double end = 0;
        bool clockwise = true; // on screen, where y grows downwards
        bool operator==(const Element&) const = default;
    };

    void moveTo(Point p);
    void lineTo(Point p);
    void curveTo(Point c1, Point c2, Point p);
    // An arc about the centre from angle start to end; clockwise as seen on screen when `clockwise`.
    // A line joins the current point to the arc's start.
    void addArc(Point centre, double radius, double startAngle, double endAngle, bool clockwise = true);
    void close();
    void addRect(const Rect& r);
    // The rectangle with the masked corners rounded (radius held to half the shorter side).
    void addRoundedRect(const Rect& r, double radius, unsigned corners = corner::all);

    static Path rect(const Rect& r);
    static Path roundedRect(const Rect& r, double radius, unsigned corners = corner::all);

    bool isEmpty() const { return items.empty(); }
    const std::vector<Element>& elements() const { return items; }
    // The tight bounds of the path's outline (no control points); zero for an empty path.
    Rect bounds() const;
    // Total length along the path.
    double length() const;
    // The part between two fractions of the length (0..1), as lines.
    Path trimmed(double startFraction, double endFraction) const;
    // Between this path (t = 0) and `to` (t = 1), point by point; none unless both have the same
    // elements in the same order (and arcs the same direction).
    std::optional<Path> interpolated(const Path& to, double t) const;

    bool operator==(const Path&) const = default;

private:
    std::vector<Element> items;
};

} // namespace vorn::gfx
