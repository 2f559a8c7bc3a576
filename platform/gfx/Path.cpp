/*
 * Records shapes as a list of elements, then replays that list into Cairo both for painting and
 * for measuring. The building methods drop calls with non-finite coordinates, so such a call
 * leaves the path as it was. Bounds, length and trimming run on one static scratch context, which
 * is reset at each use and must not be used from two threads at once. Length and trimming work on
 * flattened polylines, so their results for curves are close approximations, while blending works
 * on the elements themselves.
 */
#include "platform/gfx/Path.h"

#include "platform/gfx/CairoPath.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace vorn::gfx {

namespace {

bool finite(Point p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// A scratch context for path geometry.
cairo_t* scratch() {
    // One pixel is enough because nothing is painted here; the context only holds paths. The
    // tolerance bounds how far a flattened curve may stray, here 0.01 of a unit.
    static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    static cairo_t* cr = cairo_create(surface);
    cairo_new_path(cr);
    cairo_identity_matrix(cr);
    cairo_set_tolerance(cr, 0.01);
    return cr;
}

// The path as polylines (one per subpath); a closed subpath ends at its start.
std::vector<std::vector<Point>> polylines(const std::vector<Path::Element>& items) {
    cairo_t* cr = scratch();
    appendElements(cr, items);
    cairo_path_t* flat = cairo_copy_path_flat(cr);
    std::vector<std::vector<Point>> out;
    Point start;
    for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
        const cairo_path_data_t* d = &flat->data[i];
        switch (d->header.type) {
        case CAIRO_PATH_MOVE_TO:
            start = {d[1].point.x, d[1].point.y};
            out.push_back({start});
            break;
        case CAIRO_PATH_LINE_TO:
            if (out.empty()) out.push_back({});
            out.back().push_back({d[1].point.x, d[1].point.y});
            break;
        case CAIRO_PATH_CLOSE_PATH:
            // The closing edge is added as a real segment so that it counts in the length. Cairo
            // follows a close with a move, which starts a one-point polyline that adds no length.
            if (!out.empty()) out.back().push_back(out.back().front());
            break;
        case CAIRO_PATH_CURVE_TO:
            break; // not in a flat path
        }
    }
    cairo_path_destroy(flat);
    cairo_new_path(cr);
    return out;
}

Path::Element element(Path::Element::Kind kind, Point p = {}) {
    Path::Element e;
    e.kind = kind;
    e.p = p;
    return e;
}

double distance(Point a, Point b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

} // namespace

constexpr double maxArcRadius = 1e6;

void appendElements(cairo_t* cr, const std::vector<Path::Element>& items) {
    using K = Path::Element::Kind;
    for (const auto& e : items) {
        switch (e.kind) {
        case K::Move:
            cairo_move_to(cr, e.p.x, e.p.y);
            break;
        case K::Line:
            cairo_line_to(cr, e.p.x, e.p.y);
            break;
        case K::Curve:
            cairo_curve_to(cr, e.c1.x, e.c1.y, e.c2.x, e.c2.y, e.p.x, e.p.y);
            break;
        case K::Arc:
            // Cairo flattens an arc into more segments the larger its radius; past any size a
            // screen can show, the arc's ends joined straight look the same and draw at once.
            if (!(std::fabs(e.radius) <= maxArcRadius)) {
                cairo_line_to(cr, e.p.x + e.radius * std::cos(e.start), e.p.y + e.radius * std::sin(e.start));
                cairo_line_to(cr, e.p.x + e.radius * std::cos(e.end), e.p.y + e.radius * std::sin(e.end));
            } else if (e.clockwise) {
                // Cairo's arc runs towards growing angles, which is clockwise on screen with y
                // downwards; the negative form runs the other way. Both first draw a line from the
                // current point, if there is one, to the arc's start.
                cairo_arc(cr, e.p.x, e.p.y, e.radius, e.start, e.end);
            } else {
                cairo_arc_negative(cr, e.p.x, e.p.y, e.radius, e.start, e.end);
            }
            break;
        case K::Close:
            cairo_close_path(cr);
            break;
        }
    }
}

// Replaces whatever path the context held, whereas appendElements adds to it.
void appendPath(cairo_t* cr, const Path& path) {
    cairo_new_path(cr);
    appendElements(cr, path.elements());
}

void Path::moveTo(Point p) {
    if (finite(p)) items.push_back(element(Element::Kind::Move, p));
}

void Path::lineTo(Point p) {
    if (finite(p)) items.push_back(element(Element::Kind::Line, p));
}

void Path::curveTo(Point c1, Point c2, Point p) {
    if (!finite(c1) || !finite(c2) || !finite(p)) return;
    Element e = element(Element::Kind::Curve, p);
    e.c1 = c1;
    e.c2 = c2;
    items.push_back(e);
}

void Path::addArc(Point centre, double radius, double startAngle, double endAngle, bool clockwise) {
    if (!finite(centre) || !std::isfinite(radius) || !std::isfinite(startAngle) || !std::isfinite(endAngle))
        return;
    Element e = element(Element::Kind::Arc, centre);
    // A negative radius becomes zero, since the sign carries no meaning for direction here.
    e.radius = std::max(0.0, radius);
    // Angles far apart would only repeat full turns.
    e.start = startAngle;
    // The sweep is held to two turns either way: from 0 to 100 radians the end becomes 4 pi, about
    // 12.57.
    e.end = std::clamp(endAngle, startAngle - 4 * M_PI, startAngle + 4 * M_PI);
    e.clockwise = clockwise;
    items.push_back(e);
}

void Path::close() {
    // Closing an empty path does nothing, so a list never begins with a close.
    if (!items.empty()) items.push_back(element(Element::Kind::Close));
}

void Path::addRect(const Rect& r) {
    const Rect s = r.standardized();
    moveTo({s.minX(), s.minY()});
    lineTo({s.maxX(), s.minY()});
    lineTo({s.maxX(), s.maxY()});
    lineTo({s.minX(), s.maxY()});
    close();
}

void Path::addRoundedRect(const Rect& r, double radius, unsigned corners) {
    const Rect s = r.standardized();
    // The radius is at most half the shorter side, so neighbouring corners cannot overlap: a 100 x
    // 20 rectangle asked for 50 gets 10. A non-finite radius gives square corners.
    double rad = std::isfinite(radius) ? std::clamp(radius, 0.0, std::min(s.width(), s.height()) / 2) : 0.0;
    if (rad <= 0 || (corners & corner::all) == 0) {
        addRect(s);
        return;
    }
    auto rr = [&](unsigned c) { return (corners & c) ? rad : 0.0; };
    const double tl = rr(corner::topLeft), tr = rr(corner::topRight), bl = rr(corner::bottomLeft),
                 br = rr(corner::bottomRight);
    // The outline goes top, right, bottom, left, starting just after the top left corner. A square
    // corner has an inset of 0, so its two edges meet at the corner point and the arc is skipped.
    moveTo({s.minX() + tl, s.minY()});
    lineTo({s.maxX() - tr, s.minY()});
    if (tr > 0) addArc({s.maxX() - tr, s.minY() + tr}, tr, -M_PI / 2, 0);
    lineTo({s.maxX(), s.maxY() - br});
    if (br > 0) addArc({s.maxX() - br, s.maxY() - br}, br, 0, M_PI / 2);
    lineTo({s.minX() + bl, s.maxY()});
    if (bl > 0) addArc({s.minX() + bl, s.maxY() - bl}, bl, M_PI / 2, M_PI);
    lineTo({s.minX(), s.minY() + tl});
    if (tl > 0) addArc({s.minX() + tl, s.minY() + tl}, tl, M_PI, 3 * M_PI / 2);
    close();
}

Path Path::rect(const Rect& r) {
    Path p;
    p.addRect(r);
    return p;
}

Path Path::roundedRect(const Rect& r, double radius, unsigned corners) {
    Path p;
    p.addRoundedRect(r, radius, corners);
    return p;
}

Rect Path::bounds() const {
    if (items.empty()) return {};
    cairo_t* cr = scratch();
    appendElements(cr, items);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // These are the extents of the geometry alone, without any line width, so a straight
    // horizontal line has a height of 0.
    cairo_path_extents(cr, &x0, &y0, &x1, &y1);
    cairo_new_path(cr);
    return {x0, y0, x1 - x0, y1 - y0};
}

double Path::length() const {
    double total = 0;
    for (const auto& line : polylines(items))
        for (std::size_t i = 1; i < line.size(); ++i)
            total += distance(line[i - 1], line[i]);
    return total;
}

// Keeps the part between two fractions of the total length, measured across all subpaths in order.
// The result is made of straight segments, even for 0 to 1, and has no close elements. A
// non-finite fraction counts as 0, so a bad end gives an empty path.
Path Path::trimmed(double startFraction, double endFraction) const {
    const double s = std::isfinite(startFraction) ? std::clamp(startFraction, 0.0, 1.0) : 0.0;
    const double e = std::isfinite(endFraction) ? std::clamp(endFraction, 0.0, 1.0) : 0.0;
    Path out;
    if (e <= s) return out;
    const auto lines = polylines(items);
    const double total = length();
    if (total <= 0) return out;
    const double from = s * total, to = e * total;
    double walked = 0;
    for (const auto& line : lines) {
        // Reset for each subpath, so the kept part starts with its own move and no line bridges
        // the gap between two subpaths.
        bool open = false;
        for (std::size_t i = 1; i < line.size(); ++i) {
            const double len = distance(line[i - 1], line[i]);
            const double a = walked, b = walked + len;
            walked = b;
            // Segments outside the range are passed over, as are zero-length ones, which would
            // divide by zero in the lambda below. They have already been added to the distance
            // walked.
            if (b < from || a > to || len <= 0) continue;
            auto at = [&](double d) {
                const double t = std::clamp((d - a) / len, 0.0, 1.0);
                return Point{line[i - 1].x + (line[i].x - line[i - 1].x) * t,
                             line[i - 1].y + (line[i].y - line[i - 1].y) * t};
            };
            if (!open) {
                out.moveTo(at(std::max(from, a)));
                open = true;
            }
            out.lineTo(at(std::min(to, b)));
        }
    }
    return out;
}

// Blends element by element, so both paths need the same number of elements with the same kinds
// and arc directions in the same order; otherwise there is no result. The fraction is not clamped,
// so values outside 0 to 1 extrapolate: from 10 to 20, 0.25 gives 12.5 and 1.5 gives 25.
std::optional<Path> Path::interpolated(const Path& to, double t) const {
    if (items.size() != to.items.size()) return std::nullopt;
    auto mix = [t](double a, double b) { return a + (b - a) * t; };
    auto mixPoint = [&](Point a, Point b) { return Point{mix(a.x, b.x), mix(a.y, b.y)}; };
    Path out;
    out.items.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Element& a = items[i];
        const Element& b = to.items[i];
        if (a.kind != b.kind || a.clockwise != b.clockwise) return std::nullopt;
        // Starting from a copy keeps the kind and direction, which cannot be blended. Fields a
        // kind does not use are mixed too, but appendElements does not read them.
        Element e = a;
        e.p = mixPoint(a.p, b.p);
        e.c1 = mixPoint(a.c1, b.c1);
        e.c2 = mixPoint(a.c2, b.c2);
        e.radius = mix(a.radius, b.radius);
        e.start = mix(a.start, b.start);
        e.end = mix(a.end, b.end);
        out.items.push_back(e);
    }
    return out;
}

} // namespace vorn::gfx
