#include "platform/ui/Compositor.h"

#include "platform/gfx/GraphicsContext.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <unordered_map>

namespace vorn::ui {

namespace {

// Device pixels from x0, y0 up to (not including) x1, y1.
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    long long area() const { return empty() ? 0 : static_cast<long long>(x1 - x0) * (y1 - y0); }
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
    bool operator==(const PixelRect&) const = default;
};

PixelRect unite(const PixelRect& a, const PixelRect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

PixelRect meet(const PixelRect& a, const PixelRect& b) {
    const PixelRect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    return r.empty() ? PixelRect{} : r;
}

bool overlaps(const PixelRect& a, const PixelRect& b) {
    return !meet(a, b).empty();
}

// Far beyond any screen, and safe to add to.
constexpr double pixelLimit = 1 << 28;

int edge(double v) {
    return static_cast<int>(std::clamp(v, -pixelLimit, pixelLimit));
}

// The pixels a rectangle of the device touches, and one more all round for antialiased edges.
PixelRect pixelsOf(const gfx::Rect& r) {
    if (!std::isfinite(r.origin.x) || !std::isfinite(r.origin.y) || !std::isfinite(r.size.width) ||
        !std::isfinite(r.size.height) || r.isEmpty())
        return {};
    return {edge(std::floor(r.minX())) - 1, edge(std::floor(r.minY())) - 1, edge(std::ceil(r.maxX())) + 1,
            edge(std::ceil(r.maxY())) + 1};
}

// The pixels a rectangle of the device covers whole.
PixelRect innerPixelsOf(const gfx::Rect& r) {
    if (!std::isfinite(r.origin.x) || !std::isfinite(r.origin.y) || !std::isfinite(r.size.width) ||
        !std::isfinite(r.size.height) || r.isEmpty())
        return {};
    const PixelRect p{edge(std::ceil(r.minX())), edge(std::ceil(r.minY())), edge(std::floor(r.maxX())),
                      edge(std::floor(r.maxY()))};
    return p.empty() ? PixelRect{} : p;
}

bool contains(const PixelRect& outer, const PixelRect& inner) {
    return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
}

// Whether every pixel of an image surface is opaque. Rows are read whole (a loop the compiler turns
// into vector code), so a picture that is not opaque is told by its first row.
bool opaque(cairo_surface_t* surface) {
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (!data) return false;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        std::uint32_t all = ~0u;
        for (int x = 0; x < w; ++x)
            all &= row[x];
        if ((all >> 24) != 0xff) return false;
    }
    return true;
}

struct SurfaceRelease {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceRelease>;

gfx::Path outline(const gfx::Rect& b, double radius, unsigned corners) {
    return radius > 0 ? gfx::Path::roundedRect(b, radius, corners) : gfx::Path::rect(b);
}

double cornerRadius(const LayerState& s) {
    return std::min(s.cornerRadius, std::min(s.bounds.width(), s.bounds.height()) / 2);
}

bool shadowShows(const LayerState& s) {
    return s.shadowOpacity > 0 && !s.shadowColor.isClear();
}

// Whether a layer's own drawing comes out the same wherever a repaint cuts through it: nothing,
// or upright rectangles (a square-cornered background, a square clip). Curves, slanted edges,
// borders and pictures do not: their antialiased edges change where a clip cuts them.
bool cutsCleanly(const Layer& layer, const LayerState& s, const gfx::AffineTransform& world) {
    const bool fills = !s.backgroundColor.isClear();
    const bool border = s.borderWidth > 0 && !s.borderColor.isClear();
    if (!fills && !border && !layer.masksToBounds()) return true;
    const bool square = cornerRadius(s) <= 0 || layer.maskedCorners() == 0;
    return !border && square && world.b == 0 && world.c == 0;
}

// How far past its bounds a shadow may reach: its blur and its offset, in the layer's points.
double shadowReach(const LayerState& s) {
    return 2 * (s.shadowRadius * 3 + std::fabs(s.shadowOffset.width) + std::fabs(s.shadowOffset.height));
}

// What a picture's surface depends on besides its transform and sublayers: its state with where it
// lies and how strongly it shows taken out.
LayerState drawnPart(LayerState s) {
    s.opacity = 1;
    s.position = {};
    s.transform = {};
    s.zPosition = 0;
    return s;
}

// The bounds coordinates of a layer to its superlayer's: about the anchor, through the transform,
// to the position.
gfx::AffineTransform localTransform(const Layer& layer, const LayerState& s) {
    const gfx::Rect& b = s.bounds;
    const gfx::Point a = layer.anchorPoint();
    return gfx::AffineTransform::translation(-a.x * b.width() - b.minX(), -a.y * b.height() - b.minY())
        .concatenated(s.transform)
        .concatenated(gfx::AffineTransform::translation(s.position.x, s.position.y));
}

// One pass of a box blur of radius r over rows (or columns) of an 8-bit alpha plane.
void boxBlur(std::vector<unsigned char>& a, int w, int h, int r, bool horizontal) {
    if (r < 1) return;
    const int n = horizontal ? w : h, lines = horizontal ? h : w;
    // The source line is copied first, because the pass writes in place and the running sum still
    // has to subtract original values that were already overwritten.
    std::vector<unsigned char> line(static_cast<std::size_t>(n));
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> unsigned char& {
            return horizontal ? a[static_cast<std::size_t>(l) * w + i]
                              : a[static_cast<std::size_t>(i) * w + l];
        };
        for (int i = 0; i < n; ++i)
            line[static_cast<std::size_t>(i)] = at(i);
        int sum = 0;
        for (int i = -r; i <= r; ++i)
            sum += (i >= 0 && i < n) ? line[static_cast<std::size_t>(i)] : 0;
        for (int i = 0; i < n; ++i) {
            at(i) = static_cast<unsigned char>(sum / (2 * r + 1));
            // Slides the window by one pixel, so the cost per pixel does not grow with the radius.
            const int out = i - r, in = i + r + 1;
            if (out >= 0) sum -= line[static_cast<std::size_t>(out)];
            if (in < n) sum += line[static_cast<std::size_t>(in)];
        }
    }
}

// Paints a shadow for the group's alpha: blurred, tinted and offset, under the group.
void paintShadow(cairo_t* cr, cairo_pattern_t* group, const LayerState& s) {
    cairo_surface_t* surface = nullptr;
    if (cairo_pattern_get_surface(group, &surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
        return;
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (!data || w <= 0 || h <= 0 || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) return;
    double dox = 0, doy = 0;
    cairo_surface_get_device_offset(surface, &dox, &doy);
    double rx = s.shadowRadius, ry = 0;
    cairo_user_to_device_distance(cr, &rx, &ry);
    const double deviceRadius = std::hypot(rx, ry);
    double ox = s.shadowOffset.width, oy = s.shadowOffset.height;
    cairo_user_to_device_distance(cr, &ox, &oy);
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    const int maskStride = cairo_image_surface_get_stride(mask);
    std::vector<unsigned char> alpha(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < w; ++x)
            alpha[static_cast<std::size_t>(y) * w + x] = static_cast<unsigned char>(row[x] >> 24);
    }
    // Three box passes come close to a Gaussian of sigma = radius / 2.
    const double sigma = deviceRadius / 2;
    const int box = static_cast<int>(std::lround(std::sqrt(sigma * sigma * 4.0 + 1) / 2));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha, w, h, box, true);
        boxBlur(alpha, w, h, box, false);
    }
    cairo_surface_flush(mask);
    unsigned char* m = cairo_image_surface_get_data(mask);
    for (int y = 0; y < h; ++y)
        std::copy_n(alpha.data() + static_cast<std::size_t>(y) * w, w,
                    m + static_cast<std::size_t>(y) * maskStride);
    cairo_surface_mark_dirty(mask);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    const gfx::Color c = s.shadowColor;
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * s.shadowOpacity);
    cairo_mask_surface(cr, mask, -dox + ox, -doy + oy);
    cairo_restore(cr);
    cairo_surface_destroy(mask);
}

// Threads that paint the bands of a large repaint at once with the main thread, which waits for
// them. They touch pixels and the frame's own copies of the layers' state, never a layer or a view.
class BandPainters {
public:
    explicit BandPainters(int helpers) {
        for (int i = 0; i < helpers; ++i)
            threads.emplace_back([this] { work(); });
    }
    ~BandPainters() {
        {
            std::lock_guard<std::mutex> lock(m);
            stopping = true;
        }
        wake.notify_all();
        for (auto& t : threads)
            t.join();
    }
    BandPainters(const BandPainters&) = delete;
    BandPainters& operator=(const BandPainters&) = delete;

    // job(0) .. job(count - 1), on the helpers and the calling thread, the first `own` of them on the
    // calling thread only; returns when all are done.
    void run(int count, const std::function<void(int)>& job, int own = 0) {
        {
            std::lock_guard<std::mutex> lock(m);
            current = &job;
            next = own;
            total = count;
            unfinished = count;
        }
        wake.notify_all();
        for (int i = 0; i < own; ++i)
            finishOne(i);
        for (int i; (i = claim()) >= 0;)
            finishOne(i);
        std::unique_lock<std::mutex> lock(m);
        done.wait(lock, [&] { return unfinished == 0; });
        current = nullptr;
    }

private:
    int claim() {
        std::lock_guard<std::mutex> lock(m);
        return current && next < total ? next++ : -1;
    }
    void finishOne(int i) {
        (*current)(i);
        std::lock_guard<std::mutex> lock(m);
        if (--unfinished == 0) done.notify_all();
    }
    void work() {
        for (;;) {
            int i = -1;
            {
                std::unique_lock<std::mutex> lock(m);
                wake.wait(lock, [&] { return stopping || (current && next < total); });
                if (stopping) return;
                i = next++;
            }
            finishOne(i);
        }
    }

    std::vector<std::thread> threads;
    std::mutex m;
    std::condition_variable wake, done;
    const std::function<void(int)>* current = nullptr;
    int next = 0, total = 0, unfinished = 0;
    bool stopping = false;
};

// A repaint this large is shared among threads, in bands of whole rows.
constexpr long long bandedArea = 1 << 18;
// Pictures that paint on any thread and cover this much together are shared among threads too.
constexpr long long sharedPicturesArea = 1 << 16;

int bandThreads() {
    const unsigned n = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(n, 1u, 4u));
}

} // namespace

// What the compositor remembers of a layer between frames.
struct Record {
    unsigned long long content = 0;
    LayerState state;
    gfx::AffineTransform world;
    PixelRect drawn; // the pixels the layer and its sublayers covered, clipped
    unsigned long long seen = 0;
    // The picture's surface while it is right: where it went and its transform to it.
    Surface surface;
    PixelRect surfaceAt;
    gfx::AffineTransform surfaceMatrix;
    std::size_t bytes = 0;
    bool stale = false;  // to be painted again before it is shown
    bool opaque = false; // every pixel of the surface
    unsigned long long paints = 0;
    unsigned long long paintedIn = 0; // the frame that last painted it
    // For an opaque picture: it with the pictures that lie over it composited in, and what went in.
    Surface stack;
    std::size_t stackBytes = 0;
    std::vector<std::tuple<std::uint64_t, unsigned long long, PixelRect, double>> stackParts;

    std::size_t release() {
        const std::size_t freed = (surface ? bytes : 0) + (stack ? stackBytes : 0);
        surface.reset();
        stack.reset();
        stackParts.clear();
        return freed;
    }
};

// A layer as this frame draws it.
struct Node {
    static constexpr std::size_t none = ~std::size_t{0};
    Layer* layer = nullptr;
    Record* record = nullptr;
    const LayerState* state = nullptr; // the record's: what is on screen now
    gfx::AffineTransform local;        // bounds coordinates to the superlayer's
    PixelRect drawn;
    PixelRect background; // where its background fill goes
    // The sublayers in drawing order: the first, and each one's next.
    std::size_t firstChild = none;
    std::size_t nextSibling = none;
    std::size_t order = 0; // in drawing order among all
    bool visible = false;
    bool root = false;
    bool picture = false;
    bool masks = false;
    unsigned corners = gfx::corner::all;
    gfx::AffineTransform pictureMatrix; // bounds coordinates to its surface
    cairo_surface_t* surface = nullptr; // what this frame copies for the picture
    bool inPicture = false;             // painted with a picture above it in the tree
    bool inGroup = false;
    PixelRect inner;      // the pixels its superlayers' clips leave whole
    bool steady = false;  // nothing of it changed since the last frame
    bool late = false;    // painted only as it is copied (beyond what may be kept)
    bool anywhere = true; // it and what it draws may be painted on any thread
    bool cleared = true;  // its surface holds no pixels yet
    bool opaque = false;  // every pixel its surface got this frame
    bool stacked = false; // copied with the opaque picture under it, in its stack
    cairo_surface_t* stackSurface = nullptr;
};

struct Compositor::State {
    std::unordered_map<std::uint64_t, Record> records;
    std::vector<Node> nodes;
    std::vector<PixelRect> damage;
    // Pictures copied whole and opaque, by their place in the drawing order: what lies under them
    // is not drawn.
    std::vector<std::pair<std::size_t, PixelRect>> covers;
    std::vector<gfx::Rect> repainted;
    // The pictures this frame paints into their surfaces: those that need the main thread, and
    // those that may be painted on any.
    std::vector<std::size_t> mainJobs, anyJobs;
    PixelRect frameRect;
    unsigned long long frameNumber = 0;
    bool full = true;
    std::size_t bytes = 0;
    std::size_t limit = 0;
    unsigned long long painted = 0;
    std::shared_ptr<gfx::Image> frame;
    // Pictures beyond what may be kept are painted when they are copied, one at a time, here.
    std::vector<std::uint32_t> scratch;
    bool overflow = false;
    std::unique_ptr<BandPainters> bands;
    bool mayBand = false;

    void paint(gfx::Image& target, View& root, double scale);
    struct Within {
        PixelRect clip;  // the superlayers' clips, rounded out
        PixelRect inner; // the pixels they leave whole
        bool inPicture = false;
        bool inGroup = false;
    };
    std::size_t prepare(Layer& layer, const gfx::AffineTransform& parentWorld, const Within& within,
                        bool isRoot, bool& changedBelow);
    void addDamage(const PixelRect& r);
    bool damaged(const PixelRect& r) const;
    bool covered(std::size_t order, const PixelRect& r) const;

    struct Pass {
        gfx::GraphicsContext& ctx;
        bool inPicture = false;
    };
    bool shows(const Node& n) const;
    void paintPictures(std::size_t index);
    void paintScheduled();
    void stackPictures();
    void schedulePicture(std::size_t index);
    void notePainted(const Node& n, bool opaque);
    void paintNode(Pass& pass, std::size_t index, const gfx::AffineTransform& parent);
    void paintBody(Pass& pass, const Node& n, const gfx::AffineTransform& matrix, bool opacityApplied);
    void paintContent(Pass& pass, const Node& n, const gfx::AffineTransform& matrix);
    void paintWithShadow(Pass& pass, const Node& n, const gfx::AffineTransform& matrix);
    bool paintInto(const Node& n, cairo_surface_t* surface);
    void copyPicture(Pass& pass, const Node& n);
    void paintRows(gfx::Image& target, int y0, int y1, std::size_t top, double scale, bool clear);
};

Compositor::Compositor() : state(std::make_unique<State>()) {}
Compositor::~Compositor() = default;

void Compositor::State::addDamage(const PixelRect& in) {
    PixelRect r = meet(in, frameRect);
    if (r.empty()) return;
    // Rectangles that overlap, or lie so close that one covers both at little cost, become one.
    for (bool merged = true; merged;) {
        merged = false;
        for (auto it = damage.begin(); it != damage.end(); ++it) {
            const PixelRect both = unite(*it, r);
            if (overlaps(*it, r) || both.area() <= (it->area() + r.area()) * 5 / 4 + 4096) {
                r = both;
                damage.erase(it);
                merged = true;
                break;
            }
        }
    }
    damage.push_back(r);
    // Many scattered changes: one rectangle round them all.
    if (damage.size() > 16) {
        PixelRect all;
        for (const auto& d : damage)
            all = unite(all, d);
        damage = {all};
    }
}

bool Compositor::State::damaged(const PixelRect& r) const {
    for (const auto& d : damage)
        if (overlaps(d, r)) return true;
    return false;
}

bool Compositor::State::covered(std::size_t order, const PixelRect& r) const {
    if (covers.empty()) return false;
    for (const auto& d : damage) {
        const PixelRect part = meet(r, d);
        if (part.empty()) continue;
        const bool hidden = std::any_of(covers.begin(), covers.end(), [&](const auto& c) {
            return c.first > order && contains(c.second, part);
        });
        if (!hidden) return false;
    }
    return true;
}

std::size_t Compositor::State::prepare(Layer& layer, const gfx::AffineTransform& parentWorld,
                                       const Within& within, bool isRoot, bool& changedBelow) {
    const PixelRect& clip = within.clip;
    auto [it, isNew] = records.try_emplace(layer.serialNumber());
    Record& rec = it->second;
    rec.seen = frameNumber;
    // What it draws changed, or (below) where or how strongly it shows it.
    const bool contentMoved = isNew || rec.content != layer.contentVersion();
    rec.content = layer.contentVersion();

    const std::size_t index = nodes.size();
    nodes.emplace_back();
    nodes[index].layer = &layer;
    nodes[index].record = &rec;
    nodes[index].state = &rec.state;
    nodes[index].root = isRoot;
    nodes[index].order = index;

    auto invisible = [&] {
        // Nothing of it shows now: what it covered is repainted once; its sublayers are forgotten.
        if (!rec.drawn.empty()) {
            addDamage(rec.drawn);
            changedBelow = true;
        }
        rec.drawn = {};
        bytes -= rec.release();
        return index;
    };
    if (layer.isHidden()) return invisible();
    // What is on screen now: the model itself unless something animates (no copy then).
    std::optional<LayerState> animated;
    if (layer.hasAnimations()) animated = layer.presentation();
    const LayerState& s = animated ? *animated : layer.modelState();
    const gfx::AffineTransform local =
        isRoot ? gfx::AffineTransform::translation(-s.bounds.minX(), -s.bounds.minY())
               : localTransform(layer, s);
    const gfx::AffineTransform world = local.concatenated(parentWorld);
    if (s.opacity <= 0.001 || (!isRoot && !s.transform.isInvertible())) return invisible();

    const gfx::Rect bounds = s.bounds.standardized();
    const PixelRect boundsPx = pixelsOf(world.apply(bounds));
    PixelRect drawn = pixelsOf(world.apply(bounds.unionWith(layer.contentExtent(s))));
    const bool picture = !isRoot && !within.inPicture &&
                         (layer.drawsPictures(s) || shadowShows(s) || !cutsCleanly(layer, s, world));
    Within inside = within;
    if (layer.masksToBounds()) {
        inside.clip = meet(clip, boundsPx);
        inside.inner = meet(within.inner, innerPixelsOf(world.apply(bounds)));
    }
    inside.inPicture = within.inPicture || picture;
    inside.inGroup = within.inGroup || (!picture && s.opacity < 0.999);

    // Sublayers draw in order, then by z-position; most have none set, and are taken as they are.
    bool below = false;
    bool anywhere = layer.drawsOnAnyThread(s);
    std::size_t last = Node::none;
    auto visit = [&](Layer& sub) {
        const std::size_t child = prepare(sub, world, inside, false, below);
        (last == Node::none ? nodes[index].firstChild : nodes[last].nextSibling) = child;
        last = child;
        drawn = unite(drawn, nodes[child].drawn);
        anywhere = anywhere && nodes[child].anywhere;
    };
    const auto& subs = layer.sublayers();
    auto byDepth = [](Layer* x, Layer* y) { return x->zPosition() < y->zPosition(); };
    if (std::is_sorted(subs.begin(), subs.end(),
                       [&](const auto& x, const auto& y) { return byDepth(x.get(), y.get()); })) {
        for (const auto& sub : subs)
            visit(*sub);
    } else {
        std::vector<Layer*> order;
        for (const auto& sub : subs)
            order.push_back(sub.get());
        std::stable_sort(order.begin(), order.end(), byDepth);
        for (Layer* sub : order)
            visit(*sub);
    }
    if (shadowShows(s) && !isRoot) {
        const double reach = shadowReach(s);
        drawn = unite(drawn, pixelsOf(world.apply(bounds.insetBy(-reach, -reach))));
    }
    if (layer.masksToBounds()) drawn = meet(drawn, boundsPx);
    drawn = meet(drawn, clip);

    // Showing again after showing nothing counts as a change too.
    const bool stateMoved = s != rec.state;
    const bool changed =
        contentMoved || stateMoved || world != rec.world || (rec.drawn.empty() && !drawn.empty());
    if (changed) {
        addDamage(rec.drawn);
        addDamage(drawn);
    }
    changedBelow = changedBelow || changed || below;

    Node& n = nodes[index];
    n.local = local;
    n.drawn = drawn;
    n.background = s.backgroundColor.isClear() ? PixelRect{} : meet(boundsPx, clip);
    n.visible = !drawn.empty();
    n.picture = picture;
    n.masks = layer.masksToBounds();
    n.corners = layer.maskedCorners();
    n.steady = !changed && !below;
    n.inPicture = within.inPicture;
    n.inGroup = within.inGroup;
    n.inner = within.inner;
    n.anywhere = anywhere;
    if (picture) {
        n.pictureMatrix = world.concatenated(gfx::AffineTransform::translation(-drawn.x0, -drawn.y0));
        // The surface stays right while nothing it shows changed and it lands the same way; a
        // surface of the right size is painted again in place.
        const bool sameSize =
            rec.surfaceAt.width() == drawn.width() && rec.surfaceAt.height() == drawn.height();
        rec.stale = rec.stale || contentMoved || below ||
                    (stateMoved && drawnPart(s) != drawnPart(rec.state)) ||
                    rec.surfaceMatrix != n.pictureMatrix;
        if (rec.surface && !sameSize) bytes -= rec.release();
        if (rec.surface && !rec.stale && rec.opaque && !within.inGroup && s.opacity >= 0.999)
            covers.emplace_back(index, meet(drawn, within.inner));
    } else if (rec.surface) {
        bytes -= rec.release();
    }
    if (stateMoved) {
        if (animated)
            rec.state = std::move(*animated);
        else
            rec.state = s;
    }
    rec.world = world;
    rec.drawn = drawn;
    return index;
}

// Whether the frame paints the node: it shows, lies in the damage and is not hidden under a
// picture that is copied whole and opaque over it.
bool Compositor::State::shows(const Node& n) const {
    if (!n.visible || !damaged(n.drawn)) return false;
    const bool whole = n.picture || n.state->opacity < 0.999;
    return !(whole && covered(n.order, n.drawn));
}

// Pictures the frame copies are painted first, on the main thread (they draw text, images and the
// views' own drawing).
void Compositor::State::paintPictures(std::size_t index) {
    Node& n = nodes[index];
    if (!shows(n)) return;
    if (n.picture) {
        schedulePicture(index);
        return;
    }
    for (std::size_t child = n.firstChild; child != Node::none; child = nodes[child].nextSibling)
        paintPictures(child);
}

// Pictures that draw only from their own layers are painted on helper threads while the main
// thread paints those that draw text or a view's own drawing; the largest go first.
void Compositor::State::paintScheduled() {
    auto area = [&](std::size_t i) { return nodes[i].drawn.area(); };
    std::sort(anyJobs.begin(), anyJobs.end(),
              [&](std::size_t a, std::size_t b) { return area(a) > area(b); });
    long long shared = 0;
    for (std::size_t i : anyJobs)
        shared += area(i);
    const int own = static_cast<int>(mainJobs.size());
    auto job = [&](int i) {
        Node& n = nodes[i < own ? mainJobs[static_cast<std::size_t>(i)]
                                : anyJobs[static_cast<std::size_t>(i - own)]];
        if (!n.cleared) {
            cairo_surface_flush(n.surface);
            std::memset(cairo_image_surface_get_data(n.surface), 0,
                        static_cast<std::size_t>(cairo_image_surface_get_stride(n.surface)) *
                            n.drawn.height());
            cairo_surface_mark_dirty(n.surface);
        }
        n.opaque = paintInto(n, n.surface);
    };
    const int count = own + static_cast<int>(anyJobs.size());
    const int threads = bandThreads();
    if (mayBand && threads > 1 && count > 1 && shared >= sharedPicturesArea) {
        if (!bands) bands = std::make_unique<BandPainters>(threads - 1);
        bands->run(count, job, own);
    } else {
        for (int i = 0; i < count; ++i)
            job(i);
    }
    for (const auto* jobs : {&mainJobs, &anyJobs})
        for (std::size_t i : *jobs) {
            const Node& n = nodes[i];
            notePainted(n, n.opaque);
            Record& rec = *n.record;
            rec.surfaceAt = n.drawn;
            rec.surfaceMatrix = n.pictureMatrix;
            rec.stale = false;
        }
}

// An opaque picture copied whole with the pictures over it that lie wholly within it (a backdrop
// under its shades): the copy and the pictures over it give the same pixels wherever they go, so
// they are composited once into a surface of their own, and every later frame copies that. Only
// pictures that did not change since the last frame go in (not one that fades, say); the stack is
// made again when one of them has changed.
void Compositor::State::stackPictures() {
    for (const auto& [coverIndex, area] : covers) {
        Node& cover = nodes[coverIndex];
        Record& rec = *cover.record;
        if (cover.stacked || !cover.steady || !damaged(area) || !rec.surface) continue;
        std::vector<std::size_t> members;
        for (std::size_t j = coverIndex + 1; j < nodes.size(); ++j) {
            Node& n = nodes[j];
            if (!n.visible || n.inPicture || !overlaps(n.drawn, area)) continue;
            const Record& m = *n.record;
            if (n.picture && n.steady && m.surface && !m.stale && !n.inGroup && contains(area, n.drawn) &&
                contains(n.inner, n.drawn)) {
                members.push_back(j);
                continue;
            }
            // A layer that draws nothing itself (its sublayers come next) lets the stack go on.
            if (!n.picture && n.background.empty() && n.state->opacity >= 0.999) continue;
            break;
        }
        if (members.empty()) continue;
        decltype(rec.stackParts) parts{{cover.layer->serialNumber(), rec.paints, cover.drawn, 1.0}};
        for (std::size_t j : members) {
            const Node& n = nodes[j];
            parts.emplace_back(n.layer->serialNumber(), n.record->paints, n.drawn, n.state->opacity);
        }
        if (!rec.stack || rec.stackParts != parts) {
            const std::size_t size = rec.bytes;
            if (!rec.stack && bytes + size > limit) continue;
            if (!rec.stack) {
                rec.stack.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cover.drawn.width(),
                                                           cover.drawn.height()));
                if (cairo_surface_status(rec.stack.get()) != CAIRO_STATUS_SUCCESS) {
                    rec.stack.reset();
                    continue;
                }
                rec.stackBytes = size;
                bytes += size;
            }
            // The same operations the frame would do: the opaque picture copied, the others over it.
            cairo_t* cr = cairo_create(rec.stack.get());
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_surface(cr, rec.surface.get(), 0, 0);
            cairo_paint(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            for (std::size_t j : members) {
                const Node& n = nodes[j];
                cairo_set_source_surface(cr, n.record->surface.get(), n.drawn.x0 - cover.drawn.x0,
                                         n.drawn.y0 - cover.drawn.y0);
                if (n.state->opacity < 0.999)
                    cairo_paint_with_alpha(cr, n.state->opacity);
                else
                    cairo_paint(cr);
            }
            cairo_destroy(cr);
            cairo_surface_flush(rec.stack.get());
            rec.stackParts = std::move(parts);
        }
        cover.stackSurface = rec.stack.get();
        for (std::size_t j : members)
            nodes[j].stacked = true;
    }
}

void Compositor::State::paintNode(Pass& pass, std::size_t index, const gfx::AffineTransform& parent) {
    const Node& n = nodes[index];
    if (pass.inPicture ? !n.visible : !shows(n)) return;
    if (n.picture && !pass.inPicture) {
        copyPicture(pass, n);
        return;
    }
    pass.ctx.save();
    paintBody(pass, n, n.local.concatenated(parent), false);
    pass.ctx.restore();
}

// The layer in its bounds' coordinates at its opacity, over its shadow when it has one.
void Compositor::State::paintBody(Pass& pass, const Node& n, const gfx::AffineTransform& matrix,
                                  bool opacityApplied) {
    gfx::GraphicsContext& ctx = pass.ctx;
    ctx.setTransform(matrix);
    const bool grouped = !opacityApplied && n.state->opacity < 0.999;
    if (grouped) ctx.beginTransparencyLayer();
    if (shadowShows(*n.state) && !n.root)
        paintWithShadow(pass, n, matrix);
    else
        paintContent(pass, n, matrix);
    if (grouped) ctx.endTransparencyLayer(n.state->opacity);
}

// Background, contents, sublayers and border, in the layer's bounds coordinates.
void Compositor::State::paintContent(Pass& pass, const Node& n, const gfx::AffineTransform& matrix) {
    gfx::GraphicsContext& ctx = pass.ctx;
    const LayerState& s = *n.state;
    const gfx::Rect b = s.bounds;
    const double radius = cornerRadius(s);
    const unsigned corners = n.corners;
    if (!s.backgroundColor.isClear() && (pass.inPicture || !covered(n.order, n.background)))
        ctx.fill(outline(b, radius, corners), s.backgroundColor);

    ctx.save();
    if (n.masks) ctx.clip(outline(b, radius, corners));
    // Only pictures have contents of their own.
    if (pass.inPicture) n.layer->drawContents(ctx, s);
    for (std::size_t child = n.firstChild; child != Node::none; child = nodes[child].nextSibling)
        paintNode(pass, child, matrix);
    ctx.restore();

    if (s.borderWidth > 0 && !s.borderColor.isClear()) {
        // The border lies inside the bounds, over the contents and the sublayers.
        const double w = std::min(s.borderWidth, std::min(b.width(), b.height()) / 2);
        const gfx::Rect inner = b.insetBy(w / 2, w / 2);
        ctx.stroke(outline(inner, std::max(0.0, radius - w / 2), corners), s.borderColor, w);
    }
}

// The layer drawn over its shadow: the blurred alpha of everything it draws, tinted and offset.
void Compositor::State::paintWithShadow(Pass& pass, const Node& n, const gfx::AffineTransform& matrix) {
    gfx::GraphicsContext& ctx = pass.ctx;
    cairo_t* cr = ctx.cairo();
    const LayerState& s = *n.state;
    const gfx::Rect b = s.bounds;
    const double spread =
        s.shadowRadius * 3 + std::fabs(s.shadowOffset.width) + std::fabs(s.shadowOffset.height);
    cairo_save(cr);
    // Only the neighbourhood of the layer is blurred, not the whole frame.
    ctx.clip(b.insetBy(-spread, -spread));
    // A layer that clips to its bounds clips its own shadow too.
    if (n.masks) ctx.clip(outline(b, cornerRadius(s), n.corners));
    cairo_push_group(cr);
    paintContent(pass, n, matrix);
    cairo_pattern_t* group = cairo_pop_group(cr);
    paintShadow(cr, group, s);
    cairo_set_source(cr, group);
    cairo_paint(cr);
    cairo_pattern_destroy(group);
    cairo_restore(cr);
}

// A picture is painted into its surface unless the kept one is still right, then copied at whole
// pixels, so the frame gets the same pixels whatever else is repainted around it.
void Compositor::State::schedulePicture(std::size_t index) {
    Node& n = nodes[index];
    Record& rec = *n.record;
    const PixelRect at = n.drawn;
    n.surface = rec.surface.get();
    if (n.surface && !rec.stale) return;
    const std::size_t size = static_cast<std::size_t>(at.width()) * at.height() * 4;
    if (!n.surface && bytes + size <= limit) {
        // Made clear, and touched first by the thread that paints it.
        rec.surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, at.width(), at.height()));
        if (cairo_surface_status(rec.surface.get()) != CAIRO_STATUS_SUCCESS) {
            rec.surface.reset();
            return;
        }
        rec.bytes = size;
        bytes += size;
        n.surface = rec.surface.get();
    } else if (!n.surface) {
        // Beyond what may be kept: painted in the scratch buffer when it is copied.
        n.late = true;
        overflow = true;
        return;
    } else {
        n.cleared = false;
    }
    (n.anywhere ? anyJobs : mainJobs).push_back(index);
}

// Touches only the surface and what the picture draws: helper threads run it for pictures that
// draw on any thread.
bool Compositor::State::paintInto(const Node& n, cairo_surface_t* surface) {
    cairo_t* cr = cairo_create(surface);
    {
        gfx::GraphicsContext ctx(cr);
        Pass inner{ctx, true};
        paintBody(inner, n, n.pictureMatrix, true);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return opaque(surface);
}

void Compositor::State::notePainted(const Node& n, bool isOpaque) {
    ++painted;
    ++n.record->paints;
    n.record->paintedIn = frameNumber;
    n.record->opaque = isOpaque;
}

void Compositor::State::copyPicture(Pass& pass, const Node& n) {
    if (n.stacked) return; // copied with the picture under it
    cairo_surface_t* source = n.stackSurface ? n.stackSurface : n.surface;
    Surface late;
    if (n.late) {
        scratch.assign(static_cast<std::size_t>(n.drawn.width()) * n.drawn.height(), 0u);
        late.reset(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(scratch.data()),
                                                       CAIRO_FORMAT_ARGB32, n.drawn.width(), n.drawn.height(),
                                                       n.drawn.width() * 4));
        notePainted(n, paintInto(n, late.get()));
        source = late.get();
    }
    if (!source) return;
    // A surface object of its own over the picture's pixels: bands copy the same picture at once.
    Surface view(cairo_image_surface_create_for_data(
        cairo_image_surface_get_data(source), CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(source),
        cairo_image_surface_get_height(source), cairo_image_surface_get_stride(source)));
    cairo_t* cr = pass.ctx.cairo();
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, view.get(), n.drawn.x0, n.drawn.y0);
    if (n.state->opacity < 0.999) {
        cairo_paint_with_alpha(cr, n.state->opacity);
    } else {
        // Opaque pixels over anything are themselves: a copy does the same, faster.
        if (n.record->opaque) cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
    }
    cairo_restore(cr);
}

// Clears (unless the root's own opaque background covers it) and paints the damage in rows y0 to y1.
void Compositor::State::paintRows(gfx::Image& target, int y0, int y1, std::size_t top, double scale,
                                  bool clear) {
    const PixelRect rows{frameRect.x0, y0, frameRect.x1, y1};
    bool any = false;
    for (const auto& d : damage) {
        const PixelRect r = meet(d, rows);
        if (r.empty()) continue;
        any = true;
        if (clear)
            for (int y = r.y0; y < r.y1; ++y)
                std::memset(target.mutablePixels() + static_cast<std::size_t>(y) * target.stride() + r.x0, 0,
                            static_cast<std::size_t>(r.width()) * 4);
    }
    if (!any) return;
    Surface surface(cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(target.mutablePixels() +
                                         static_cast<std::size_t>(y0) * target.stride()),
        CAIRO_FORMAT_ARGB32, target.pixelWidth(), y1 - y0, target.stride() * 4));
    cairo_surface_set_device_offset(surface.get(), 0, -y0);
    cairo_t* cr = cairo_create(surface.get());
    cairo_new_path(cr);
    for (const auto& d : damage) {
        const PixelRect r = meet(d, rows);
        if (!r.empty()) cairo_rectangle(cr, r.x0, r.y0, r.width(), r.height());
    }
    cairo_clip(cr);
    {
        gfx::GraphicsContext ctx(cr);
        Pass pass{ctx, false};
        paintNode(pass, top, gfx::AffineTransform::scale(scale, scale));
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface.get());
}

void Compositor::State::paint(gfx::Image& target, View& root, double scale) {
    ++frameNumber;
    frameRect = {0, 0, target.pixelWidth(), target.pixelHeight()};
    // Room for six screens of pictures; beyond it they are painted each time they are needed.
    limit = static_cast<std::size_t>(frameRect.area()) * 4 * 6;
    damage.clear();
    covers.clear();
    nodes.clear();
    bool changed = false;
    const std::size_t top = prepare(*root.layer(), gfx::AffineTransform::scale(scale, scale),
                                    {frameRect, frameRect}, true, changed);
    for (auto it = records.begin(); it != records.end();) {
        if (it->second.seen == frameNumber) {
            ++it;
            continue;
        }
        // Gone from the tree, or below a layer that shows nothing now.
        addDamage(it->second.drawn);
        bytes -= it->second.release();
        it = records.erase(it);
    }
    if (full) damage = {frameRect};
    full = false;

    repainted.clear();
    overflow = false;
    if (damage.empty()) return;
    long long area = 0;
    for (const auto& d : damage) {
        repainted.emplace_back(d.x0, d.y0, d.width(), d.height());
        area += d.area();
    }
    mainJobs.clear();
    anyJobs.clear();
    paintPictures(top);
    paintScheduled();
    stackPictures();
    // Every pixel the root's opaque square background covers is overwritten: no need to clear it.
    const Node& r = nodes[top];
    const bool clear = !(r.visible && r.state->opacity >= 0.999 && r.state->backgroundColor.alpha >= 1 &&
                         (cornerRadius(*r.state) <= 0 || r.corners == 0) &&
                         r.state->bounds.width() * scale == frameRect.width() &&
                         r.state->bounds.height() * scale == frameRect.height());
    // Pictures painted as they are copied keep the repaint on this thread.
    const int threads = mayBand && !overflow && area >= bandedArea ? bandThreads() : 1;
    if (threads <= 1) {
        paintRows(target, frameRect.y0, frameRect.y1, top, scale, clear);
        return;
    }
    if (!bands) bands = std::make_unique<BandPainters>(threads - 1);
    const int count = threads * 2;
    const int step = (frameRect.height() + count - 1) / count;
    bands->run(count, [&](int i) {
        const int y0 = frameRect.y0 + i * step, y1 = std::min(frameRect.y1, y0 + step);
        if (y0 < y1) paintRows(target, y0, y1, top, scale, clear);
    });
}

namespace {

std::shared_ptr<gfx::Image> blank(const View& root, double scale) {
    const gfx::Rect b = root.bounds();
    const double s = (std::isfinite(scale) && scale > 0) ? scale : 1.0;
    const double w = std::ceil(b.width() * s), h = std::ceil(b.height() * s);
    if (!(w >= 1 && h >= 1 && w <= 1e6 && h <= 1e6)) return nullptr;
    return gfx::Image::make(static_cast<int>(w), static_cast<int>(h), s);
}

} // namespace

std::shared_ptr<gfx::Image> Compositor::render(View& root, double scale) {
    auto img = blank(root, scale);
    if (!img) return nullptr;
    Compositor fresh;
    fresh.state->paint(*img, root, img->scale());
    return img;
}

bool Compositor::writePng(View& root, double scale, const std::string& path) {
    auto img = render(root, scale);
    return img && img->writePng(path);
}

const gfx::Image& Compositor::renderFrame(View& root, double scale) {
    const double s = (std::isfinite(scale) && scale > 0) ? scale : 1.0;
    const gfx::Rect b = root.bounds();
    const double w = std::ceil(b.width() * s), h = std::ceil(b.height() * s);
    auto& frame = state->frame;
    if (!frame || frame->pixelWidth() != w || frame->pixelHeight() != h || frame->scale() != s) {
        frame = blank(root, s);
        state->full = true;
        if (!frame) {
            frame = gfx::Image::make(1, 1, 1);
            state->repainted.clear();
            return *frame;
        }
    }
    state->mayBand = true;
    state->paint(*frame, root, s);
    return *frame;
}

const std::vector<gfx::Rect>& Compositor::repainted() const {
    return state->repainted;
}

void Compositor::setNeedsFullRepaint() {
    state->full = true;
}

std::size_t Compositor::keptSurfaces() const {
    std::size_t n = 0;
    for (const auto& [serial, rec] : state->records)
        if (rec.surface) ++n;
    return n;
}

std::size_t Compositor::keptBytes() const {
    return state->bytes;
}

unsigned long long Compositor::picturesPainted() const {
    return state->painted;
}

} // namespace vorn::ui
