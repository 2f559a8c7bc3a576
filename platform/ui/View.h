#pragma once

#include "platform/gfx/Color.h"
#include "platform/gfx/Geometry.h"
#include "platform/ui/Animation.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vorn::gfx {
class GraphicsContext;
}

namespace vorn::ui {

class Layer;
class Window;

// How a view's content (an image view's image) fills its bounds.
enum class ContentMode {
    ScaleToFill,
    ScaleAspectFit,
    ScaleAspectFill,
    Redraw,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight
};

// Autoresizing bits: which margins and sizes follow the superview's size.
namespace autoresizing {
constexpr unsigned none = 0;
constexpr unsigned flexibleLeftMargin = 1;
constexpr unsigned flexibleWidth = 2;
constexpr unsigned flexibleRightMargin = 4;
constexpr unsigned flexibleTopMargin = 8;
constexpr unsigned flexibleHeight = 16;
constexpr unsigned flexibleBottomMargin = 32;
} // namespace autoresizing

// A rectangle of the interface with a backing layer, subviews in order, a superview and a window.
// Views are shared objects: make them with make() (or std::make_shared of a subclass); a view holds
// its subviews, the superview and the window are held weakly. A subclass may build its subviews in
// its constructor. Everything here is called on the main thread only; the script runtime posts
// onto the main run loop. Views and their layers also end there: a task on another queue that may
// hold the last reference hands it back to the main queue.
class View : public std::enable_shared_from_this<View> {
public:
    static std::shared_ptr<View> make(gfx::Rect frame = {});
    explicit View(gfx::Rect frame = {});
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // The class name shown in view-tree descriptions.
    virtual const char* className() const { return "View"; }

    // Geometry: the frame is derived from center, bounds and transform (about the centre).
    gfx::Rect frame() const;
    void setFrame(gfx::Rect r);
    gfx::Rect bounds() const;
    void setBounds(gfx::Rect r);
    gfx::Point center() const;
    void setCenter(gfx::Point c);
    gfx::AffineTransform transform() const;
    void setTransform(const gfx::AffineTransform& t);

    double alpha() const;
    void setAlpha(double a);
    bool isHidden() const;
    void setHidden(bool h);
    gfx::Color backgroundColor() const;
    void setBackgroundColor(const gfx::Color& c);
    bool clipsToBounds() const;
    void setClipsToBounds(bool clip);
    bool isOpaque() const { return opaque; }
    void setOpaque(bool o) { opaque = o; }
    bool isUserInteractionEnabled() const { return interaction; }
    void setUserInteractionEnabled(bool on) { interaction = on; }
    std::int64_t tag() const { return viewTag; }
    void setTag(std::int64_t t) { viewTag = t; }
    ContentMode contentMode() const { return mode; }
    virtual void setContentMode(ContentMode m);
    unsigned autoresizingMask() const { return resizing; }
    void setAutoresizingMask(unsigned mask) { resizing = mask; }
    bool autoresizesSubviews() const { return resizesSubviews; }
    void setAutoresizesSubviews(bool on) { resizesSubviews = on; }

    // The backing layer: the view's geometry, alpha, colour and clipping live there.
    const std::shared_ptr<Layer>& layer() const { return backing; }

    // Hierarchy.
    std::shared_ptr<View> superview() const;
    const std::vector<std::shared_ptr<View>>& subviews() const { return children; }
    std::shared_ptr<Window> window() const;
    // Adding a view that has a superview moves it (its removeFromSuperview is not called).
    void addSubview(std::shared_ptr<View> view);
    // At an index among the subviews (held to the count).
    void insertSubview(std::shared_ptr<View> view, std::size_t index);
    void insertSubviewAbove(std::shared_ptr<View> view, const std::shared_ptr<View>& sibling);
    void insertSubviewBelow(std::shared_ptr<View> view, const std::shared_ptr<View>& sibling);
    // Overrides do their own work, then call the base.
    virtual void removeFromSuperview();
    bool isDescendantOf(const View& other) const;
    // This view or the first descendant (depth first) with the tag.
    std::shared_ptr<View> viewWithTag(std::int64_t t);

    // Hooks; overrides call the base. Joining or leaving a window: willMoveToSuperview,
    // willMoveToWindow (the view, then its subviews), the move, didMoveToWindow (the view, then
    // its subviews), didMoveToSuperview, then the superview's didAddSubview.
    virtual void layoutSubviews();
    virtual void willMoveToWindow(Window* newWindow);
    virtual void didMoveToWindow();
    virtual void willMoveToSuperview(View* newSuperview);
    virtual void didMoveToSuperview();
    virtual void didAddSubview(View& subview);
    virtual void willRemoveSubview(View& subview);
    // Custom drawing in bounds coordinates, clipped to the bounds; drawn on every composite. An
    // override need not call the base (the base draws nothing).
    virtual void drawRect(gfx::GraphicsContext& ctx, const gfx::Rect& rect);
    // The size the view would like within the given size; the base answers its bounds size.
    virtual gfx::Size sizeThatFits(gfx::Size size) const;
    // Resizes the bounds to sizeThatFits(current bounds size), keeping the frame's origin.
    void sizeToFit();

    // Marks the view for the next layout pass (one per run-loop turn for views in a window).
    void setNeedsLayout();
    bool needsLayout() const { return layoutPending; }
    // Lays out this view and its subviews now where they need it.
    void layoutIfNeeded();
    // Asks for the view to be composited again.
    void setNeedsDisplay();

    gfx::Point convertPoint(gfx::Point p, const View* to) const;
    gfx::Rect convertRect(const gfx::Rect& r, const View* to) const;

    // Block animations (see ViewAnimation).
    static void animate(double duration, double delay, AnimationOptions options,
                        const std::function<void()>& animations, std::function<void(bool)> completion = {});
    static void animate(double duration, const std::function<void()>& animations,
                        std::function<void(bool)> completion = {});
    static void performWithoutAnimation(const std::function<void()>& block);

    // Whether drawRect draws anything (the base's draws nothing): found out once, by a call that
    // draws nowhere. The compositor's business.
    bool drawsContent() const;

protected:
    // For views backed by a layer of another kind (gradient, shape).
    View(std::shared_ptr<Layer> layer, gfx::Rect frame);

private:
    friend class Window;
    void insertAt(std::shared_ptr<View> view, std::size_t index);
    void detachFromParent(bool notify);
    void setWindowRecursive(Window* w);
    void notifyWillMoveToWindow(Window* w);
    void notifyDidMoveToWindow();
    void sizeChanged(gfx::Size oldSize);
    void autoresize(gfx::Size oldParentSize, gfx::Size newParentSize);
    gfx::AffineTransform transformToWindow() const;

    std::shared_ptr<Layer> backing;
    std::vector<std::shared_ptr<View>> children;
    View* parent = nullptr; // held weakly: cleared when the parent goes
    Window* hostWindow = nullptr;
    std::int64_t viewTag = 0;
    ContentMode mode = ContentMode::ScaleToFill;
    unsigned resizing = autoresizing::none;
    bool resizesSubviews = true;
    bool opaque = true;
    bool interaction = true;
    bool layoutPending = true;
    mutable bool baseDrawOnly = false;
    mutable bool drawProbed = false;
};

} // namespace vorn::ui
