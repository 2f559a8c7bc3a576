/*
 * Keeps a model value for each layer property and works out what is on screen by laying the
 * running animations over it. A setter cleans its input, calls willChange while the model still
 * holds the old value, then stores the new one; willChange may start an animation from that old or
 * on-screen value. Animations end through a timer, or early when they are replaced, removed or the
 * layer goes, and either way their callback hears it. Process-wide counters record changes and
 * running animations without locks, so this belongs to the main thread. The last part places the
 * contents image and draws it with the view's own drawing.
 */
#include "platform/ui/Layer.h"

#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/gfx/GraphicsContext.h"
#include "platform/ui/AnimationSupport.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace vorn::ui {

namespace {

// Moved by touch and touchPresentation for any layer in the process, and read through changeCount.
unsigned long long changes = 0;
// Equals the summed sizes of the running lists of all layers. It is kept by hand, so code that
// adds to or erases from a running list must adjust it too.
std::size_t runningCount = 0;
// Numbers each run of an animation, so that a timer left from a replaced run can be told from the
// one now under the same key.
std::uint64_t nextSerial = 1;
std::uint64_t nextLayerSerial = 1;
// Makes keys unique, both for animations added with an empty key and for block animations whose
// plain key is taken.
unsigned long long nextKey = 1;

// Keeps NaN and infinity out of the model. A NaN is unequal even to itself, so the setters' "same
// value" tests would see a change on every call.
double finiteOr(double v, double fallback) {
    return std::isfinite(v) ? v : fallback;
}
gfx::Point finitePoint(gfx::Point p) {
    return {finiteOr(p.x, 0), finiteOr(p.y, 0)};
}
gfx::Rect finiteRect(gfx::Rect r) {
    return {finiteOr(r.origin.x, 0), finiteOr(r.origin.y, 0), finiteOr(r.size.width, 0),
            finiteOr(r.size.height, 0)};
}
// One bad component drops the whole transform for the default one, since a matrix with a single
// entry replaced would be a different, arbitrary mapping.
gfx::AffineTransform finiteTransform(const gfx::AffineTransform& t) {
    for (double v : {t.a, t.b, t.c, t.d, t.tx, t.ty})
        if (!std::isfinite(v)) return {};
    return t;
}

// The properties that layers no view backs animate implicitly; the rest change at once.
bool implicitlyAnimated(std::string_view key) {
    // Sub-keys such as "position.x" and "bounds.size" are not listed, nor is "shadowRadius":
    // setting them by key path on a layer without a view takes effect at once.
    return key == "bounds" || key == "position" || key == "opacity" || key == "backgroundColor" ||
           key == "cornerRadius" || key == "borderWidth" || key == "borderColor" || key == "transform" ||
           key == "strokeStart" || key == "strokeEnd" || key == "shadowOpacity" || key == "shadowOffset" ||
           key == "shadowColor" || key == "zPosition" || key == "colors" || key == "locations" ||
           key == "path" || key == "strokeColor";
}

// Where and how strongly a layer shows, as opposed to what it draws.
bool placementKey(std::string_view key) {
    // For these keys willChange leaves contentVersion alone, so a layer that merely moves or fades
    // does not count as drawing something new.
    return key == "opacity" || key == "position" || key == "position.x" || key == "position.y" ||
           key == "transform" || key == "zPosition";
}

// Must know the same keys as write below: presentationAt skips an animation whose key path gives
// no value here, and change compares old and new values through it.
std::optional<AnimatedValue> read(const LayerState& s, std::string_view key) {
    if (key == "opacity") return s.opacity;
    if (key == "position") return s.position;
    if (key == "position.x") return s.position.x;
    if (key == "position.y") return s.position.y;
    if (key == "bounds") return s.bounds;
    if (key == "bounds.size") return s.bounds.size;
    if (key == "transform") return s.transform;
    if (key == "backgroundColor") return s.backgroundColor;
    if (key == "cornerRadius") return s.cornerRadius;
    if (key == "borderWidth") return s.borderWidth;
    if (key == "borderColor") return s.borderColor;
    if (key == "zPosition") return s.zPosition;
    if (key == "shadowOpacity") return s.shadowOpacity;
    if (key == "shadowRadius") return s.shadowRadius;
    if (key == "shadowOffset") return s.shadowOffset;
    if (key == "shadowColor") return s.shadowColor;
    if (key == "colors") return s.colors;
    if (key == "locations") return s.locations;
    // A layer without a path has no value to start from or to add to, so path animations on it
    // show nothing. The same goes for the stroke colour.
    if (key == "path") return s.path ? std::optional<AnimatedValue>(*s.path) : std::nullopt;
    if (key == "strokeColor")
        return s.strokeColor ? std::optional<AnimatedValue>(*s.strokeColor) : std::nullopt;
    if (key == "strokeStart") return s.strokeStart;
    if (key == "strokeEnd") return s.strokeEnd;
    return std::nullopt;
}

// Colours that animations add up may leave 0..1; what is shown is held to it.
gfx::Color unitColor(const gfx::Color& c) {
    return gfx::Color::rgba(c.red, c.green, c.blue, c.alpha);
}

// Stores the value if the key is known and the variant holds the type the key needs; otherwise
// returns false with the state untouched. Single numbers that are not finite are refused, while
// bad parts of points, sizes and rectangles become 0.
bool write(LayerState& s, std::string_view key, const AnimatedValue& v) {
    // The comma expression assigns first and then yields true, so one return statement both stores
    // the value and reports success.
    auto num = [&](double& field) {
        if (auto d = std::get_if<double>(&v); d && std::isfinite(*d)) return field = *d, true;
        return false;
    };
    // For values held to 0..1: a sum of 1.4 is stored as 1, and infinity also ends at 1. NaN is
    // refused first, because clamp would let it through.
    auto unitNum = [&](double& field) {
        if (auto d = std::get_if<double>(&v); d && !std::isnan(*d))
            return field = std::clamp(*d, 0.0, 1.0), true;
        return false;
    };
    auto color = [&](gfx::Color& field) {
        if (auto c = std::get_if<gfx::Color>(&v)) return field = unitColor(*c), true;
        return false;
    };
    if (key == "opacity") return unitNum(s.opacity);
    if (key == "position") {
        if (auto p = std::get_if<gfx::Point>(&v)) return s.position = finitePoint(*p), true;
        return false;
    }
    if (key == "position.x") return num(s.position.x);
    if (key == "position.y") return num(s.position.y);
    if (key == "bounds") {
        if (auto r = std::get_if<gfx::Rect>(&v)) return s.bounds = finiteRect(*r), true;
        return false;
    }
    if (key == "bounds.size") {
        if (auto z = std::get_if<gfx::Size>(&v))
            return s.bounds.size = {finiteOr(z->width, 0), finiteOr(z->height, 0)}, true;
        return false;
    }
    if (key == "transform") {
        if (auto t = std::get_if<gfx::AffineTransform>(&v)) return s.transform = finiteTransform(*t), true;
        return false;
    }
    if (key == "backgroundColor") return color(s.backgroundColor);
    if (key == "cornerRadius") return num(s.cornerRadius);
    if (key == "borderWidth") return num(s.borderWidth);
    if (key == "borderColor") return color(s.borderColor);
    if (key == "zPosition") return num(s.zPosition);
    if (key == "shadowOpacity") return unitNum(s.shadowOpacity);
    if (key == "shadowRadius") return num(s.shadowRadius);
    if (key == "shadowOffset") {
        if (auto z = std::get_if<gfx::Size>(&v))
            return s.shadowOffset = {finiteOr(z->width, 0), finiteOr(z->height, 0)}, true;
        return false;
    }
    if (key == "shadowColor") return color(s.shadowColor);
    if (key == "colors") {
        auto c = std::get_if<std::vector<gfx::Color>>(&v);
        if (!c) return false;
        s.colors.clear();
        for (const auto& one : *c)
            s.colors.push_back(unitColor(one));
        return true;
    }
    if (key == "locations") {
        if (auto l = std::get_if<std::vector<double>>(&v)) return s.locations = *l, true;
        return false;
    }
    if (key == "path") {
        if (auto p = std::get_if<gfx::Path>(&v)) return s.path = *p, true;
        return false;
    }
    if (key == "strokeColor") {
        if (auto c = std::get_if<gfx::Color>(&v)) return s.strokeColor = unitColor(*c), true;
        return false;
    }
    if (key == "strokeStart") return unitNum(s.strokeStart);
    if (key == "strokeEnd") return unitNum(s.strokeEnd);
    return false;
}

// Whether the start value shows during the delay, before the animation begins.
bool showsBefore(FillMode m) {
    return m == FillMode::Backwards || m == FillMode::Both;
}
// Whether the end value may stay after the animation's time; presentationAt also requires that the
// animation is not removed on completion.
bool showsAfter(FillMode m) {
    return m == FillMode::Forwards || m == FillMode::Both;
}

// Hands the callback to the main run loop instead of calling it here, so that outside code does
// not run while a layer is editing its animation list or being destroyed. Without a callback
// nothing is posted.
void postStop(std::function<void(bool)> onStop, bool finished) {
    if (onStop) core::RunLoop::main().post([onStop = std::move(onStop), finished] { onStop(finished); });
}

} // namespace

// Shared ownership matters beyond lifetime: superlayer, removeFromSuperlayer and the end timers
// get at the layer through its weak or shared self-reference.
std::shared_ptr<Layer> Layer::make() {
    return std::make_shared<Layer>();
}

Layer::Layer() : serial(nextLayerSerial++) {}

Layer::~Layer() {
    // Sublayers may outlive this layer when someone else holds them, and their parent is a plain
    // pointer that would dangle.
    for (auto& c : children)
        c->parent = nullptr;
    // Finished animations that are kept after completion are still in the list, so they are
    // counted off here as well.
    runningCount -= running.size();
    // Whoever waits on these animations hears that they stopped early.
    for (auto& r : running)
        postStop(std::move(r.animation.onStop), false);
}

// Moves both the process-wide count and this layer's own, which contentVersion reports.
void Layer::touch() {
    ++changes;
    ++contentChanges;
}
void Layer::touchPresentation() {
    // What shows is read from the presentation; the windows need only hear that something moved.
    ++changes;
}
unsigned long long Layer::changeCount() {
    return changes;
}
std::size_t Layer::runningAnimationCount() {
    return runningCount;
}

// Must run before the model is edited, because the animation's start is read from the old model or
// from the presentation built on it. A layer with a view animates only inside a block; any other
// layer takes the implicit path at the end.
void Layer::willChange(std::string_view keyPath) {
    if (placementKey(keyPath))
        touchPresentation();
    else
        touch();
    if (owner) {
        const detail::BlockContext* block = detail::currentBlock();
        if (!block) return;
        if (block->duration <= 0 && block->delay <= 0) {
            // A block of no length sets the value at once, ending what animated it.
            std::vector<Running> ended;
            for (auto it = running.begin(); it != running.end();) {
                // Ends what blocks made for this key path, under whatever key, and an animation
                // stored under the key path itself. One added by hand under another key goes on
                // running.
                if (it->animation.keyPath == keyPath && (it->fromBlock || it->key == keyPath)) {
                    ended.push_back(std::move(*it));
                    it = running.erase(it);
                } else {
                    ++it;
                }
            }
            runningCount -= ended.size();
            for (auto& r : ended)
                stopRunning(std::move(r), false);
            return;
        }
        addBlockAnimation(keyPath);
        return;
    }
    // A layer that has never been on screen has nothing to animate from: it appears as it is.
    if (!parent || !shown || Transaction::disableActions() || !implicitlyAnimated(keyPath)) return;
    // Starting from the presentation keeps interrupted changes smooth: if opacity is fading from 1
    // to 0 and shows 0.6 when it is set back to 1, the new animation starts at 0.6.
    BasicAnimation a = BasicAnimation::make(std::string(keyPath));
    a.fromValue = valueForKeyPathIn(presentation(), keyPath);
    if (!a.fromValue) return; // a path or stroke colour from none appears at once
    a.duration = Transaction::animationDuration();
    a.timing = TimingFunction::Default;
    // The key path serves as the key, so a second change to the same property replaces the first
    // animation instead of piling up beside it.
    if (a.duration > 0) addAnimation(std::move(a), std::string(keyPath));
}

// Makes the block's animation for one property, with a start but no end value: until it is
// settled, its end is whatever the model holds. Needs a current block, which willChange has
// checked.
void Layer::addBlockAnimation(std::string_view keyPath) {
    const detail::BlockContext* block = detail::currentBlock();
    const void* group = block->group.get();
    // Set twice in one block: the first change holds where the animation starts.
    for (const auto& r : running)
        if (r.block == group && r.animation.keyPath == keyPath) return;
    const bool fromCurrent = block->options.beginFromCurrentState;
    // Otherwise the start is the old model value, not what is on screen. That fits the additive
    // form made in settleBlockAnimation, where earlier animations go on contributing their
    // remaining distance.
    auto start = fromCurrent ? valueForKeyPathIn(presentation(), keyPath) : valueForKeyPath(keyPath);
    if (!start) return;
    if (fromCurrent) {
        // What is on screen already holds what they still had to move; they end at their own time.
        for (auto& r : running)
            if (r.fromBlock && r.animation.keyPath == keyPath) r.silenced = true;
    }
    BasicAnimation a = BasicAnimation::make(std::string(keyPath), std::move(start));
    a.duration = block->duration;
    a.timing = block->options.curve;
    // With a delay the model already holds the new value, so the start value has to cover the
    // waiting time or the layer would jump ahead and back.
    a.fillMode = FillMode::Backwards;
    if (block->delay > 0) a.beginTime = core::RunLoop::main().now() + block->delay;
    auto blockGroup = block->group;
    // Counted up here and answered through onStop, which reports to the group whether the
    // animation finishes or is cut short. The lambda's copy of the group pointer keeps the group
    // alive until then.
    ++blockGroup->pending;
    a.onStop = [blockGroup](bool finished) { blockGroup->stopped(finished); };
    std::string key(keyPath);
    // A fresh key avoids replacing an animation that still runs: with "opacity" taken, the next
    // one becomes something like "opacity-7", and both contribute to what is shown.
    while (animationForKey(key))
        key = std::string(keyPath) + "-" + std::to_string(nextKey++);
    // The group holds the layer weakly, so a pending block does not keep a removed layer alive.
    blockGroup->made.emplace_back(weak_from_this(), key);
    addAnimation(std::move(a), key);
    // Relies on addAnimation putting the new entry last in the list.
    running.back().block = group;
    running.back().fromBlock = true;
}

// Turns a block animation into an offset from the final model value, so it must run after the
// block has set its values. For position.x going from 10 to 110 the offset runs from -100 to 0,
// which added to the model's 110 shows 10 at first and 110 at the end.
void Layer::settleBlockAnimation(const std::string& key) {
    for (auto& r : running) {
        if (r.key != key || !r.block) continue;
        // Clearing the mark makes a second call for this key do nothing, and lets a later change
        // to the property get an animation of its own.
        r.block = nullptr;
        BasicAnimation& a = r.animation;
        const auto target = valueForKeyPath(a.keyPath);
        // Lists and paths cannot add up: they move from the start to the model on their own.
        if (!target || !a.fromValue || !detail::addable(*target) || target->index() != a.fromValue->index())
            return;
        // Adds the way from the start to the new model value on top of what runs already.
        a.fromValue = detail::difference(*a.fromValue, *target);
        // The target minus itself gives a zero of the right type, be it a number, point or
        // rectangle.
        a.toValue = detail::difference(*target, *target);
        a.additive = true;
        return;
    }
}

std::optional<AnimatedValue> Layer::valueForKeyPathIn(const LayerState& state, std::string_view keyPath) {
    return read(state, keyPath);
}

void Layer::setBounds(gfx::Rect r) {
    r = finiteRect(r);
    if (r == model.bounds) return;
    willChange("bounds");
    model.bounds = r;
}

void Layer::setPosition(gfx::Point p) {
    p = finitePoint(p);
    if (p == model.position) return;
    willChange("position");
    model.position = p;
}

// The anchor is not part of LayerState, so it does not animate. Position stays as it is, which
// means that the frame moves.
void Layer::setAnchorPoint(gfx::Point p) {
    touchPresentation();
    anchor = finitePoint(p);
}

void Layer::setAffineTransform(const gfx::AffineTransform& t) {
    const auto v = finiteTransform(t);
    if (v == model.transform) return;
    willChange("transform");
    model.transform = v;
}

// Uses the model, not the presentation, so during an animation it already gives the final place.
// Bounds of 100 by 50 with the anchor in the middle and position (60, 45) give the frame (10, 20,
// 100, 50) when there is no transform.
gfx::Rect Layer::frame() const {
    const gfx::Rect& b = model.bounds;
    const gfx::Rect local{-anchor.x * b.size.width, -anchor.y * b.size.height, b.size.width, b.size.height};
    return model.transform.apply(local).offsetBy(model.position.x, model.position.y);
}

void Layer::setFrame(gfx::Rect r) {
    r = finiteRect(r).standardized();
    const gfx::AffineTransform& t = model.transform;
    gfx::Size size = r.size;
    if (!t.isIdentity()) {
        // Solve |a| w + |c| h = W and |b| w + |d| h = H for the bounds size.
        const double a = std::fabs(t.a), b = std::fabs(t.b), c = std::fabs(t.c), d = std::fabs(t.d);
        // With a scale of 2, a frame of 100 by 50 gives det 4 and a bounds size of 50 by 25; a
        // quarter turn gives -1 and swaps width and height. At 45 degrees det is about 0 and no
        // single solution exists, so the given size is used as it is.
        const double det = a * d - c * b;
        if (std::fabs(det) > 1e-12) {
            const double w = (r.size.width * d - r.size.height * c) / det;
            const double h = (r.size.height * a - r.size.width * b) / det;
            size = {std::max(0.0, finiteOr(w, 0)), std::max(0.0, finiteOr(h, 0))};
        }
    }
    setBounds({model.bounds.origin, size});
    const gfx::Rect local{-anchor.x * size.width, -anchor.y * size.height, size.width, size.height};
    const gfx::Rect box = t.apply(local);
    // Moves the layer so that the transformed box starts at the wanted origin. It needs the new
    // size, because the anchor's distance from the corner depends on it.
    setPosition({r.origin.x - box.origin.x, r.origin.y - box.origin.y});
}

void Layer::setZPosition(double z) {
    if (!std::isfinite(z) || z == model.zPosition) return;
    willChange("zPosition");
    model.zPosition = z;
}

void Layer::setHidden(bool h) {
    if (h == hidden) return;
    touchPresentation();
    hidden = h;
}

void Layer::setMasksToBounds(bool m) {
    if (m == masks) return;
    touch();
    masks = m;
}

void Layer::setOpacity(double o) {
    if (std::isnan(o)) return;
    o = std::clamp(o, 0.0, 1.0);
    // Inside a block an equal value still goes on to willChange, so that a block of no length can
    // end a running fade even when the model already holds the target.
    if (o == model.opacity && !detail::currentBlock()) return;
    willChange("opacity");
    model.opacity = o;
}

void Layer::setBackgroundColor(const gfx::Color& c) {
    if (c == model.backgroundColor && !detail::currentBlock()) return;
    willChange("backgroundColor");
    model.backgroundColor = c;
}

void Layer::setCornerRadius(double r) {
    if (!std::isfinite(r) || r == model.cornerRadius) return;
    willChange("cornerRadius");
    model.cornerRadius = std::max(0.0, r);
}

void Layer::setMaskedCorners(unsigned mask) {
    touch();
    // Bits that name no corner are dropped.
    cornerMask = mask & gfx::corner::all;
}

void Layer::setBorderWidth(double w) {
    if (!std::isfinite(w) || w == model.borderWidth) return;
    willChange("borderWidth");
    model.borderWidth = std::max(0.0, w);
}

void Layer::setBorderColor(const gfx::Color& c) {
    if (c == model.borderColor) return;
    willChange("borderColor");
    model.borderColor = c;
}

void Layer::setContents(std::shared_ptr<gfx::Image> img) {
    touch();
    image = std::move(img);
}

void Layer::setContentsGravity(ContentsGravity g) {
    touch();
    gravity = g;
}

void Layer::setShadowColor(const gfx::Color& c) {
    change("shadowColor", c);
}

// Infinity is held to the range like any other number, but NaN has no place in it and is ignored.
void Layer::setShadowOpacity(double o) {
    if (std::isnan(o)) return;
    o = std::clamp(o, 0.0, 1.0);
    if (o == model.shadowOpacity) return;
    willChange("shadowOpacity");
    model.shadowOpacity = o;
}

void Layer::setShadowRadius(double r) {
    if (!std::isfinite(r)) return;
    touch();
    model.shadowRadius = std::max(0.0, r);
}

void Layer::setShadowOffset(gfx::Size s) {
    change("shadowOffset", gfx::Size{finiteOr(s.width, 0), finiteOr(s.height, 0)});
}

// Turns the plain parent pointer into an owning one, so the caller can keep the result.
std::shared_ptr<Layer> Layer::superlayer() const {
    return parent ? parent->weak_from_this().lock() : nullptr;
}

void Layer::addSublayer(std::shared_ptr<Layer> layer) {
    insertSublayer(std::move(layer), children.size());
}

// Also moves a layer from its old parent, or within this one. A null layer, the layer itself and
// its ancestors are ignored without an error.
void Layer::insertSublayer(std::shared_ptr<Layer> layer, std::size_t index) {
    if (!layer || layer.get() == this) return;
    for (Layer* p = parent; p; p = p->parent)
        if (p == layer.get()) return; // no cycles
    touch();
    layer->touchPresentation();
    if (layer->parent) {
        Layer* old = layer->parent;
        old->touch();
        auto it = std::find(old->children.begin(), old->children.end(), layer);
        if (it != old->children.end()) {
            // Erasing an earlier entry shifts the rest down. With A, B, C, inserting A at 2 must
            // mean "before C": after the erase that is index 1, giving B, A, C.
            if (old == this && static_cast<std::size_t>(it - old->children.begin()) < index) --index;
            old->children.erase(it);
        }
    }
    index = std::min(index, children.size());
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(index), layer);
    layer->parent = this;
}

// Takes the layer out first when it is already a child here, so that insertSublayer sees a layer
// without a parent and does not correct the index a second time. If the sibling is not found, the
// layer goes to the end.
void Layer::insertSublayerBelow(std::shared_ptr<Layer> layer, const Layer& sibling) {
    for (std::size_t i = 0; i < children.size(); ++i)
        if (children[i].get() == &sibling) {
            if (layer && layer->parent == this) {
                // Moving within this layer: the sibling's index shifts when the layer was before it.
                auto it = std::find(children.begin(), children.end(), layer);
                if (static_cast<std::size_t>(it - children.begin()) < i) --i;
                children.erase(it);
                layer->parent = nullptr;
            }
            insertSublayer(std::move(layer), i);
            return;
        }
    addSublayer(std::move(layer));
}

void Layer::insertSublayerAbove(std::shared_ptr<Layer> layer, const Layer& sibling) {
    for (std::size_t i = 0; i < children.size(); ++i)
        if (children[i].get() == &sibling) {
            if (layer && layer->parent == this) {
                auto it = std::find(children.begin(), children.end(), layer);
                if (static_cast<std::size_t>(it - children.begin()) < i) --i;
                children.erase(it);
                layer->parent = nullptr;
            }
            insertSublayer(std::move(layer), i + 1);
            return;
        }
    addSublayer(std::move(layer));
}

void Layer::removeFromSuperlayer() {
    if (!parent) return;
    parent->touch();
    touchPresentation();
    // The parent's list may hold the last reference; without this one, erasing could destroy the
    // layer before its parent pointer is cleared.
    auto keep = shared_from_this();
    auto& siblings = parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
    parent = nullptr;
}

// Draws nothing now: it moves the counts that tell the window to composite and that this layer's
// drawing is out of date.
void Layer::setNeedsDisplay() {
    touch();
}

// Takes its own copy of the animation, repairs its times and puts it last, which is also the order
// in which presentationAt applies animations. A duration that is zero, negative or not finite
// becomes 0.25.
void Layer::addAnimation(BasicAnimation animation, const std::string& keyIn) {
    touchPresentation();
    const std::string key = keyIn.empty() ? "animation-" + std::to_string(nextKey++) : keyIn;
    const double now = core::RunLoop::main().now();
    if (!(std::isfinite(animation.duration) && animation.duration > 0)) animation.duration = 0.25;
    if (!std::isfinite(animation.beginTime)) animation.beginTime = 0;
    Running r;
    r.key = key;
    // A begin time of 0 or less means now; otherwise it is an absolute time on the run loop's
    // clock.
    r.begin = animation.beginTime > 0 ? animation.beginTime : now;
    // Read before the animation it replaces is taken out, so the new one starts from what that one
    // was showing.
    if (!animation.fromValue) r.startValue = read(presentation(), animation.keyPath);
    r.serial = nextSerial++;
    r.animation = std::move(animation);
    // The replaced animation stops unfinished; the new one takes the last place.
    auto it = std::find_if(running.begin(), running.end(), [&](const Running& x) { return x.key == key; });
    if (it != running.end()) {
        Running old = std::move(*it);
        running.erase(it);
        --runningCount;
        stopRunning(std::move(old), false);
    }
    running.push_back(std::move(r));
    ++runningCount;
    scheduleEnd(running.back());
}

// The timer is not cancelled when an animation is removed. It holds the layer weakly and finds its
// run by key and serial, so a late firing does nothing.
void Layer::scheduleEnd(const Running& r) {
    const double end = r.begin + r.animation.duration;
    // Includes any delay: beginning in 2 seconds and lasting 0.3 waits 2.3 seconds. An end already
    // past gives 0, which the timer call raises to a tiny positive wait.
    const double wait = std::max(0.0, end - core::RunLoop::main().now());
    std::weak_ptr<Layer> weak = weak_from_this();
    const std::string key = r.key;
    const std::uint64_t serial = r.serial;
    core::Timer::scheduled(
        std::max(wait, 1e-4), false,
        [weak, key, serial](core::Timer&) {
            if (auto self = weak.lock()) self->finishAnimation(key, serial);
        },
        core::RunLoopMode::Common);
}

// Reached from the timer, and calls onStop directly, unlike the early stops, which post it.
void Layer::finishAnimation(const std::string& key, std::uint64_t serial) {
    auto it = std::find_if(running.begin(), running.end(),
                           [&](const Running& x) { return x.key == key && x.serial == serial; });
    if (it == running.end()) return;
    touchPresentation();
    if (it->animation.removedOnCompletion) {
        // The entry leaves the list before the callback runs, because the callback may add or
        // remove animations on this layer and so invalidate the iterator.
        Running done = std::move(*it);
        running.erase(it);
        --runningCount;
        if (done.animation.onStop) done.animation.onStop(true);
    } else if (it->animation.onStop) {
        // A kept animation stays in the list and may be removed later. Taking its callback out
        // first means that it hears of its end once, not again on removal.
        auto onStop = std::move(it->animation.onStop);
        it->animation.onStop = nullptr;
        onStop(true);
    }
}

void Layer::stopRunning(Running r, bool finished) {
    postStop(std::move(r.animation.onStop), finished);
}

void Layer::removeAnimation(const std::string& key) {
    auto it = std::find_if(running.begin(), running.end(), [&](const Running& x) { return x.key == key; });
    if (it == running.end()) return;
    touchPresentation();
    Running old = std::move(*it);
    running.erase(it);
    --runningCount;
    stopRunning(std::move(old), false);
}

void Layer::removeAllAnimations() {
    if (running.empty()) return;
    touchPresentation();
    auto all = std::move(running);
    // A moved-from vector has no guaranteed contents, so it is emptied explicitly.
    running.clear();
    runningCount -= all.size();
    for (auto& r : all)
        stopRunning(std::move(r), false);
}

// The pointer leads into the running list and may dangle once an animation is added or removed.
const BasicAnimation* Layer::animationForKey(const std::string& key) const {
    for (const auto& r : running)
        if (r.key == key) return &r.animation;
    return nullptr;
}

std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> keys;
    for (const auto& r : running)
        keys.push_back(r.key);
    return keys;
}

LayerState Layer::presentation() const {
    return presentationAt(core::RunLoop::main().now());
}

// Works on a copy and changes nothing, so it can be asked for any time. An animation that has no
// value to show at that time leaves the model value, or what earlier animations made of it.
LayerState Layer::presentationAt(double t) const {
    LayerState s = model;
    if (running.empty()) return s;
    // Per key path, in the order they first come: animations in order, each replacing what is there
    // or adding to it; the sums are held to their ranges only once they are complete.
    std::vector<std::pair<std::string_view, AnimatedValue>> values;
    for (const auto& r : running) {
        if (r.silenced) continue;
        const BasicAnimation& a = r.animation;
        const auto modelValue = read(model, a.keyPath);
        if (!modelValue) continue;
        auto slot =
            std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.first == a.keyPath; });
        // Each key path starts from its model value, which is what additive offsets are added to.
        if (slot == values.end()) slot = values.emplace(values.end(), a.keyPath, *modelValue);
        const AnimatedValue from = a.fromValue ? *a.fromValue : r.startValue.value_or(*modelValue);
        // Without an end value the animation heads for the current model value, and follows it if
        // the model changes on the way.
        const AnimatedValue to = a.toValue ? *a.toValue : *modelValue;
        const double end = r.begin + a.duration;
        std::optional<AnimatedValue> shown;
        if (t < r.begin) {
            if (showsBefore(a.fillMode)) shown = from;
        } else if (t >= end) {
            if (showsAfter(a.fillMode) && !a.removedOnCompletion) shown = to;
        } else {
            // With begin 10 and duration 0.25, the time 10.125 gives 0.5, which the timing curve
            // then bends before the values are mixed.
            shown =
                detail::interpolate(from, to, ViewAnimation::progress(a.timing, (t - r.begin) / a.duration));
        }
        if (shown) slot->second = a.additive ? detail::sum(slot->second, *shown) : *shown;
    }
    // Written in order of first appearance, so a "position" that comes after "position.x"
    // overwrites the x written before it. The clamping in write happens here, on the finished
    // sums.
    for (const auto& [key, value] : values)
        write(s, key, value);
    return s;
}

std::optional<AnimatedValue> Layer::valueForKeyPath(std::string_view keyPath) const {
    return read(model, keyPath);
}

// Tries the value on a copy first, so a refused key or type records no change and starts no
// animation. Unlike change, it goes through willChange even when the value is equal.
bool Layer::setValueForKeyPath(std::string_view keyPath, const AnimatedValue& value) {
    LayerState next = model;
    if (!write(next, keyPath, value)) return false;
    willChange(keyPath);
    model = next;
    return true;
}

bool Layer::change(std::string_view keyPath, const AnimatedValue& value) {
    LayerState next = model;
    if (!write(next, keyPath, value)) return false;
    // An equal value counts as success, but records nothing and starts no animation.
    if (read(next, keyPath) == read(model, keyPath)) return true;
    willChange(keyPath);
    model = std::move(next);
    return true;
}

void Layer::changeModel(std::string_view keyPath, const std::function<void(LayerState&)>& edit) {
    willChange(keyPath);
    edit(model);
}

namespace {

// Where the contents image goes in the bounds, as the gravity says.
gfx::Rect imageRect(const gfx::Image& image, ContentsGravity gravity, const gfx::Rect& b) {
    const double iw = image.width(), ih = image.height();
    const double sx = b.width() / iw, sy = b.height() / ih;
    switch (gravity) {
    case ContentsGravity::Resize:
        return b;
    case ContentsGravity::ResizeAspect:
    case ContentsGravity::ResizeAspectFill: {
        const double s = gravity == ContentsGravity::ResizeAspect ? std::min(sx, sy) : std::max(sx, sy);
        return {b.midX() - iw * s / 2, b.midY() - ih * s / 2, iw * s, ih * s};
    }
    default:
        break;
    }
    // The other gravities keep the image's own size. It starts centred, and each test moves one
    // axis to an edge, so a corner gravity matches one horizontal and one vertical test.
    double x = b.midX() - iw / 2, y = b.midY() - ih / 2;
    const auto g = gravity;
    if (g == ContentsGravity::Left || g == ContentsGravity::TopLeft || g == ContentsGravity::BottomLeft)
        x = b.minX();
    if (g == ContentsGravity::Right || g == ContentsGravity::TopRight || g == ContentsGravity::BottomRight)
        x = b.maxX() - iw;
    if (g == ContentsGravity::Top || g == ContentsGravity::TopLeft || g == ContentsGravity::TopRight)
        y = b.minY();
    if (g == ContentsGravity::Bottom || g == ContentsGravity::BottomLeft || g == ContentsGravity::BottomRight)
        y = b.maxY() - ih;
    return {x, y, iw, ih};
}

bool hasPixels(const std::shared_ptr<gfx::Image>& image) {
    return image && image->pixelWidth() > 0 && image->pixelHeight() > 0;
}

} // namespace

// An image that fills or is not scaled can reach past the bounds, so its rectangle is joined in.
// The view's drawing needs no such room, as drawContents clips it to the bounds.
gfx::Rect Layer::contentExtent(const LayerState& state) const {
    const gfx::Rect b = state.bounds.standardized();
    return hasPixels(image) ? b.unionWith(imageRect(*image, gravity, b)) : b;
}

bool Layer::drawsImageOrView() const {
    return hasPixels(image) || (owner && owner->drawsContent());
}

bool Layer::drawsPictures(const LayerState&) const {
    // A subclass that draws its own way is painted as a picture too.
    return drawsImageOrView() || typeid(*this) != typeid(Layer);
}

bool Layer::drawsOnAnyThread(const LayerState&) const {
    // A subclass draws its own way, which may need the main thread.
    return typeid(*this) == typeid(Layer) && !(owner && owner->drawsContent());
}

// The image goes first and the view's drawing over it. Save and restore keep the clip, and
// whatever the view does to the context's state, from reaching what is drawn next.
void Layer::drawContents(gfx::GraphicsContext& ctx, const LayerState& state) {
    const gfx::Rect b = state.bounds;
    if (hasPixels(image)) ctx.drawImage(*image, imageRect(*image, gravity, b));
    if (owner && owner->drawsContent()) {
        ctx.save();
        ctx.clip(b);
        owner->drawRect(ctx, b);
        ctx.restore();
    }
}

} // namespace vorn::ui
