/*
 * Keeps a tree of views, each backed by a layer that holds its geometry, colour and visibility, so
 * many setters only forward. The children list, the parent pointer and the order of the sublayers
 * describe the same tree; insertAt and detachFromParent change them together, pass hostWindow down
 * the subtree and call the move hooks in a fixed order. A new size goes from setFrame or setBounds
 * through sizeChanged to the children's autoresize and marks layout as pending, which
 * layoutIfNeeded later carries out from the top down. parent and hostWindow are raw pointers, so
 * they have to be cleared when a view leaves its tree.
 */
#include "platform/ui/View.h"

#include "platform/gfx/GraphicsContext.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace vorn::ui {

namespace {

// Layout requests so far; a window's layout pass runs again while a pass adds some.
unsigned long long layoutRequests = 0;

ContentsGravity gravityFor(ContentMode m) {
    switch (m) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw:
        return ContentsGravity::Resize;
    case ContentMode::ScaleAspectFit:
        return ContentsGravity::ResizeAspect;
    case ContentMode::ScaleAspectFill:
        return ContentsGravity::ResizeAspectFill;
    case ContentMode::Center:
        return ContentsGravity::Center;
    case ContentMode::Top:
        return ContentsGravity::Top;
    case ContentMode::Bottom:
        return ContentsGravity::Bottom;
    case ContentMode::Left:
        return ContentsGravity::Left;
    case ContentMode::Right:
        return ContentsGravity::Right;
    case ContentMode::TopLeft:
        return ContentsGravity::TopLeft;
    case ContentMode::TopRight:
        return ContentsGravity::TopRight;
    case ContentMode::BottomLeft:
        return ContentsGravity::BottomLeft;
    case ContentMode::BottomRight:
        return ContentsGravity::BottomRight;
    }
    // A value without a case of its own stretches the contents.
    return ContentsGravity::Resize;
}

// Splits a change of the superview's length among the flexible parts of one axis, in proportion
// to their lengths (evenly when they are all 0).
void resizeAxis(double delta, bool flexLead, bool flexSize, bool flexTrail, double lead, double size,
                double trail, double& outLead, double& outSize) {
    // Set first, so the early return below leaves the axis as it was.
    outLead = lead;
    outSize = size;
    const int count = int(flexLead) + int(flexSize) + int(flexTrail);
    if (count == 0 || delta == 0) return;
    // Negative lengths count as 0: a view that sticks out past its superview has a negative
    // trailing margin, which takes no share.
    const double total = (flexLead ? std::max(0.0, lead) : 0) + (flexSize ? std::max(0.0, size) : 0) +
                         (flexTrail ? std::max(0.0, trail) : 0);
    auto share = [&](bool flex, double len) {
        if (!flex) return 0.0;
        // Lead 20, size 60 and trail 20 with the last two flexible, growing by 40: the total is
        // 80, so the size gains 30 and becomes 90. The trail's 10 is not returned, as it is simply
        // what remains.
        return total > 0 ? delta * std::max(0.0, len) / total : delta / count;
    };
    outLead = lead + share(flexLead, lead);
    outSize = std::max(0.0, size + share(flexSize, size));
}

} // namespace

std::shared_ptr<View> View::make(gfx::Rect frame) {
    return std::make_shared<View>(frame);
}

View::View(gfx::Rect frame) : View(Layer::make(), frame) {}

// A null layer is replaced by a fresh one, so backing is never null at construction and the other
// methods use it unchecked.
View::View(std::shared_ptr<Layer> layer, gfx::Rect frame)
    : backing(layer ? std::move(layer) : Layer::make()) {
    backing->owner = this;
    backing->setFrame(frame);
}

View::~View() {
    // The layer is shared and may outlive the view, so its raw pointer back is cut first.
    backing->owner = nullptr;
    for (auto& child : children) {
        // Children held elsewhere live on without a superview. Those in a window also leave it,
        // with the window hooks run around the change; the superview hooks are not called here.
        child->parent = nullptr;
        if (child->hostWindow && child->hostWindow != child.get()) {
            child->notifyWillMoveToWindow(nullptr);
            child->setWindowRecursive(nullptr);
            child->notifyDidMoveToWindow();
        }
    }
}

gfx::Rect View::frame() const {
    return backing->frame();
}

void View::setFrame(gfx::Rect r) {
    // Bounds sizes are compared, not frames, so a mere move causes neither autoresizing nor
    // layout.
    const gfx::Size old = backing->bounds().size;
    backing->setFrame(r);
    if (backing->bounds().size != old) sizeChanged(old);
}

gfx::Rect View::bounds() const {
    return backing->bounds();
}

void View::setBounds(gfx::Rect r) {
    const gfx::Size old = backing->bounds().size;
    backing->setBounds(r);
    if (backing->bounds().size != old) sizeChanged(old);
}

gfx::Point View::center() const {
    return backing->position();
}
void View::setCenter(gfx::Point c) {
    backing->setPosition(c);
}
gfx::AffineTransform View::transform() const {
    return backing->affineTransform();
}
void View::setTransform(const gfx::AffineTransform& t) {
    backing->setAffineTransform(t);
}
double View::alpha() const {
    return backing->opacity();
}
void View::setAlpha(double a) {
    backing->setOpacity(a);
}
bool View::isHidden() const {
    return backing->isHidden();
}
void View::setHidden(bool h) {
    backing->setHidden(h);
}
gfx::Color View::backgroundColor() const {
    return backing->backgroundColor();
}
void View::setBackgroundColor(const gfx::Color& c) {
    backing->setBackgroundColor(c);
}
bool View::clipsToBounds() const {
    return backing->masksToBounds();
}
void View::setClipsToBounds(bool clip) {
    backing->setMasksToBounds(clip);
}

void View::setContentMode(ContentMode m) {
    // Kept beside the gravity because ScaleToFill and Redraw map to the same one and could not be
    // told apart afterwards.
    mode = m;
    backing->setContentsGravity(gravityFor(m));
}

void View::sizeChanged(gfx::Size oldSize) {
    if (resizesSubviews) {
        const gfx::Size now = backing->bounds().size;
        // Walks a copy, so a change to the children during the loop cannot invalidate its
        // iterators.
        for (auto& child : std::vector<std::shared_ptr<View>>(children))
            child->autoresize(oldSize, now);
    }
    setNeedsLayout();
    if (parent) parent->setNeedsLayout();
}

void View::autoresize(gfx::Size oldParent, gfx::Size newParent) {
    if (resizing == autoresizing::none) return;
    const gfx::Rect f = frame();
    double x = 0, w = 0, y = 0, h = 0;
    // The frame still fits the old superview, so the trailing margin is measured against the old
    // width.
    resizeAxis(newParent.width - oldParent.width, resizing & autoresizing::flexibleLeftMargin,
               resizing & autoresizing::flexibleWidth, resizing & autoresizing::flexibleRightMargin, f.minX(),
               f.width(), oldParent.width - f.maxX(), x, w);
    resizeAxis(newParent.height - oldParent.height, resizing & autoresizing::flexibleTopMargin,
               resizing & autoresizing::flexibleHeight, resizing & autoresizing::flexibleBottomMargin,
               f.minY(), f.height(), oldParent.height - f.maxY(), y, h);
    setFrame({x, y, w, h});
}

std::shared_ptr<View> View::superview() const {
    // Going through the weak reference gives null when no shared_ptr owns the superview or it is
    // already being destroyed.
    return parent ? parent->weak_from_this().lock() : nullptr;
}

std::shared_ptr<Window> View::window() const {
    if (!hostWindow) return nullptr;
    return std::static_pointer_cast<Window>(hostWindow->weak_from_this().lock());
}

void View::addSubview(std::shared_ptr<View> view) {
    insertAt(std::move(view), children.size());
}

void View::insertSubview(std::shared_ptr<View> view, std::size_t index) {
    insertAt(std::move(view), index);
}

void View::insertSubviewAbove(std::shared_ptr<View> view, const std::shared_ptr<View>& sibling) {
    auto it = std::find(children.begin(), children.end(), sibling);
    // Without a usable sibling the view goes last, on top of the others.
    if (!sibling || it == children.end() || sibling == view) return addSubview(std::move(view));
    std::size_t index = static_cast<std::size_t>(it - children.begin()) + 1;
    if (view && view->parent == this) {
        auto self = std::find(children.begin(), children.end(), view);
        // insertAt takes the view out before it uses the index, which shifts later siblings down
        // by one. Moving A above B in A, B, C: the index 2 becomes 1, and the result is B, A, C.
        if (self < it) --index;
    }
    insertAt(std::move(view), index);
}

void View::insertSubviewBelow(std::shared_ptr<View> view, const std::shared_ptr<View>& sibling) {
    auto it = std::find(children.begin(), children.end(), sibling);
    if (!sibling || it == children.end() || sibling == view) return addSubview(std::move(view));
    std::size_t index = static_cast<std::size_t>(it - children.begin());
    if (view && view->parent == this) {
        auto self = std::find(children.begin(), children.end(), view);
        // The same shift: moving A below C in A, B, C turns 2 into 1 and gives B, A, C.
        if (self < it) --index;
    }
    insertAt(std::move(view), index);
}

void View::insertAt(std::shared_ptr<View> view, std::size_t index) {
    // Refuses, without a word, a null view, a window, and this view or one of its ancestors, which
    // would close the tree into a loop.
    if (!view || view.get() == this || isDescendantOf(*view) || dynamic_cast<Window*>(view.get())) return;
    View* old = view->parent;
    if (old == this) {
        // A move among the subviews: no hooks.
        children.erase(std::find(children.begin(), children.end(), view));
        view->backing->removeFromSuperlayer();
        // Clamped only after the erase, as the list is now one shorter.
        index = std::min(index, children.size());
        children.insert(children.begin() + static_cast<std::ptrdiff_t>(index), view);
        // The layer is placed by its neighbour, not by number, so sublayers that no view backs
        // cannot throw the order off.
        if (index + 1 < children.size())
            backing->insertSublayerBelow(view->backing, *children[index + 1]->backing);
        else
            backing->addSublayer(view->backing);
        setNeedsLayout();
        return;
    }
    Window* target = hostWindow;
    // Moving between superviews in the same window runs the superview hooks but no window hooks.
    const bool windowChanges = view->hostWindow != target;
    // The will hooks run while the old tree still stands; the did hooks wait until children,
    // layers and window are all in place.
    view->willMoveToSuperview(this);
    if (windowChanges) view->notifyWillMoveToWindow(target);
    if (old) {
        old->willRemoveSubview(*view);
        old->children.erase(std::find(old->children.begin(), old->children.end(), view));
        old->setNeedsLayout();
    }
    view->backing->removeFromSuperlayer();
    view->parent = this;
    index = std::min(index, children.size());
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(index), view);
    if (index + 1 < children.size())
        backing->insertSublayerBelow(view->backing, *children[index + 1]->backing);
    else
        backing->addSublayer(view->backing);
    if (windowChanges) {
        // The whole subtree gets its window before the first did hook, so a hook that looks at
        // other views in it finds them already moved.
        view->setWindowRecursive(target);
        view->notifyDidMoveToWindow();
    }
    view->didMoveToSuperview();
    didAddSubview(*view);
    view->setNeedsLayout();
    setNeedsLayout();
}

void View::removeFromSuperview() {
    detachFromParent(true);
}

// With notify false the view is unlinked in the same way, but no hooks run.
void View::detachFromParent(bool notify) {
    View* p = parent;
    if (!p) return;
    auto keep = weak_from_this().lock(); // the superview may hold the last reference
    // Noted now, because hostWindow is cleared before the last hooks are due.
    const bool hadWindow = hostWindow != nullptr;
    if (notify) {
        willMoveToSuperview(nullptr);
        if (hadWindow) notifyWillMoveToWindow(nullptr);
        p->willRemoveSubview(*this);
    }
    // Searched for after the hooks, since these can be overridden and may have changed the list; a
    // missing entry is tolerated.
    auto it = std::find_if(p->children.begin(), p->children.end(),
                           [this](const auto& c) { return c.get() == this; });
    if (it != p->children.end()) p->children.erase(it);
    backing->removeFromSuperlayer();
    parent = nullptr;
    p->setNeedsLayout();
    if (hadWindow) {
        setWindowRecursive(nullptr);
        if (notify) notifyDidMoveToWindow();
    }
    if (notify) didMoveToSuperview();
}

// A view counts as its own descendant, which insertAt relies on to refuse loops.
bool View::isDescendantOf(const View& other) const {
    for (const View* v = this; v; v = v->parent)
        if (v == &other) return true;
    return false;
}

// Searches depth first, this view before its children, so with duplicate tags the first in that
// order wins.
std::shared_ptr<View> View::viewWithTag(std::int64_t t) {
    if (viewTag == t) return weak_from_this().lock();
    for (auto& c : children)
        if (auto found = c->viewWithTag(t)) return found;
    return nullptr;
}

// Runs no hooks; callers place the notify calls around it.
void View::setWindowRecursive(Window* w) {
    hostWindow = w;
    for (auto& c : children)
        c->setWindowRecursive(w);
}

// Tells a superview before its subviews, over a copy of the list because a hook may add or remove
// some.
void View::notifyWillMoveToWindow(Window* w) {
    willMoveToWindow(w);
    for (auto& c : std::vector<std::shared_ptr<View>>(children))
        c->notifyWillMoveToWindow(w);
}

void View::notifyDidMoveToWindow() {
    didMoveToWindow();
    for (auto& c : std::vector<std::shared_ptr<View>>(children))
        c->notifyDidMoveToWindow();
}

void View::layoutSubviews() {}
void View::willMoveToWindow(Window*) {}
void View::didMoveToWindow() {}
void View::willMoveToSuperview(View*) {}
void View::didMoveToSuperview() {}
void View::didAddSubview(View&) {}
void View::willRemoveSubview(View&) {}

void View::drawRect(gfx::GraphicsContext&, const gfx::Rect&) {
    // Tells drawsContent() that the base version ran, so an override that draws has to leave this
    // one uncalled.
    baseDrawOnly = true;
}

bool View::drawsContent() const {
    if (!drawProbed) {
        // Set before the probe, so a drawRect that asks drawsContent() does not start another.
        drawProbed = true;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
        cairo_t* cr = cairo_create(surface);
        // The empty clip lets nothing be painted. An override of drawRect still runs once here,
        // outside any real drawing, and has to cope with that.
        cairo_rectangle(cr, 0, 0, 0, 0);
        cairo_clip(cr);
        {
            gfx::GraphicsContext ctx(cr);
            const_cast<View*>(this)->drawRect(ctx, bounds());
        }
        // The inner scope has already ended ctx, which was built on cr and must not outlive it.
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    return !baseDrawOnly;
}

gfx::Size View::sizeThatFits(gfx::Size) const {
    return bounds().size;
}

void View::sizeToFit() {
    const gfx::Size s = sizeThatFits(bounds().size);
    // Under a transform the frame is no longer the view's own size, so the fitted size goes to the
    // bounds instead.
    if (transform().isIdentity()) {
        const gfx::Rect f = frame();
        setFrame({f.origin, s});
    } else {
        setBounds({bounds().origin, s});
    }
}

void View::setNeedsLayout() {
    // Only the step from clean to pending counts, so repeated requests before a layout add one.
    if (!layoutPending) ++layoutRequests;
    layoutPending = true;
}

void View::layoutIfNeeded() {
    auto keep = weak_from_this().lock();
    if (layoutPending) {
        // Cleared before the call, so a request made inside layoutSubviews stays pending for
        // another pass.
        layoutPending = false;
        layoutSubviews();
    }
    // Skips children that the layout of this view or of an earlier child has moved elsewhere.
    for (auto& c : std::vector<std::shared_ptr<View>>(children))
        if (c->parent == this) c->layoutIfNeeded();
}

void View::setNeedsDisplay() {
    backing->setNeedsDisplay();
}

gfx::AffineTransform View::transformToWindow() const {
    // Bounds coordinates to the window's: about the anchor, through the transform, to the centre.
    gfx::AffineTransform t;
    // Stops at the view without a superview, whose own position and transform are left out.
    // Outside a window the result is therefore in the topmost ancestor's coordinates.
    for (const View* v = this; v && v->parent; v = v->parent) {
        const gfx::Rect b = v->bounds();
        const gfx::Point a = v->backing->anchorPoint();
        // Bounds of 100 by 50 with the anchor at 0.5, 0.5 and the centre at 200, 100: the origin
        // goes to -50, -25 and, with no transform, ends at 150, 75.
        const gfx::AffineTransform local =
            gfx::AffineTransform::translation(-(b.origin.x + a.x * b.size.width),
                                              -(b.origin.y + a.y * b.size.height))
                .concatenated(v->transform())
                .concatenated(gfx::AffineTransform::translation(v->center().x, v->center().y));
        t = t.concatenated(local);
    }
    return t;
}

gfx::Point View::convertPoint(gfx::Point p, const View* to) const {
    const gfx::Point inWindow = transformToWindow().apply(p);
    // With no target view the point stays in window coordinates.
    return to ? to->transformToWindow().inverted().apply(inWindow) : inWindow;
}

gfx::Rect View::convertRect(const gfx::Rect& r, const View* to) const {
    gfx::AffineTransform t = transformToWindow();
    // Both steps are joined first, so the rectangle is mapped only once.
    if (to) t = t.concatenated(to->transformToWindow().inverted());
    return t.apply(r);
}

void View::animate(double duration, double delay, AnimationOptions options,
                   const std::function<void()>& animations, std::function<void(bool)> completion) {
    ViewAnimation::animate(duration, delay, options, animations, std::move(completion));
}

void View::animate(double duration, const std::function<void()>& animations,
                   std::function<void(bool)> completion) {
    ViewAnimation::animate(duration, animations, std::move(completion));
}

void View::performWithoutAnimation(const std::function<void()>& block) {
    ViewAnimation::performWithoutAnimation(block);
}

} // namespace vorn::ui
