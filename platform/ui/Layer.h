#pragma once

#include "platform/gfx/Color.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/Path.h"
#include "platform/ui/Animation.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn::gfx {
class GraphicsContext;
}

namespace vorn::ui {

class View;

// How contents fill a layer's bounds.
enum class ContentsGravity {
    Resize,
    ResizeAspect,
    ResizeAspectFill,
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

// The animatable values of a layer: the model values, or what is on screen (presentation).
struct LayerState {
    bool operator==(const LayerState&) const = default;

    gfx::Rect bounds;
    gfx::Point position;
    gfx::AffineTransform transform;
    double opacity = 1;
    double zPosition = 0;
    gfx::Color backgroundColor = gfx::Color::clear();
    double cornerRadius = 0;
    double borderWidth = 0;
    gfx::Color borderColor = gfx::Color::black();
    gfx::Color shadowColor = gfx::Color::black();
    double shadowOpacity = 0;
    double shadowRadius = 3;
    gfx::Size shadowOffset{0, -3};
    // Gradient layers.
    std::vector<gfx::Color> colors;
    std::vector<double> locations;
    // Shape layers.
    std::optional<gfx::Path> path;
    std::optional<gfx::Color> strokeColor;
    double strokeStart = 0;
    double strokeEnd = 1;
};

// A node of the drawn tree: geometry, background, corners, border, opacity, contents and shadow;
// sublayers drawn in order (then by z-position) over it, the border on top. A view's layer is its
// backing layer: changes to it animate only inside view animation blocks. Other layers animate
// their changes implicitly once they have been on screen (in a window's tree at the end of a turn).
// Every change is recorded, so that a window repaints only what changed. Layers are shared
// (`make()`); a layer holds its sublayers, the superlayer is held weakly. Main thread only: layers
// are made, changed and destroyed there.
class Layer : public std::enable_shared_from_this<Layer> {
public:
    static std::shared_ptr<Layer> make();
    Layer();
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // "layer", "gradient", "shape" (view-tree descriptions).
    virtual const char* kindName() const { return "layer"; }

    // Geometry. The frame is derived from bounds, position, anchor point and transform.
    gfx::Rect bounds() const { return model.bounds; }
    void setBounds(gfx::Rect r);
    gfx::Point position() const { return model.position; }
    void setPosition(gfx::Point p);
    gfx::Point anchorPoint() const { return anchor; }
    void setAnchorPoint(gfx::Point p);
    gfx::AffineTransform affineTransform() const { return model.transform; }
    void setAffineTransform(const gfx::AffineTransform& t);
    gfx::Rect frame() const;
    // With a transform, the bounds size is chosen so that the frame comes out as given where the
    // transform allows it.
    void setFrame(gfx::Rect r);
    double zPosition() const { return model.zPosition; }
    void setZPosition(double z);

    bool isHidden() const { return hidden; }
    void setHidden(bool h);
    bool masksToBounds() const { return masks; }
    void setMasksToBounds(bool m);
    double opacity() const { return model.opacity; }
    void setOpacity(double o);

    gfx::Color backgroundColor() const { return model.backgroundColor; }
    void setBackgroundColor(const gfx::Color& c);
    double cornerRadius() const { return model.cornerRadius; }
    void setCornerRadius(double r);
    // Which corners the radius rounds (gfx::corner bits); all four by default.
    unsigned maskedCorners() const { return cornerMask; }
    void setMaskedCorners(unsigned mask);
    double borderWidth() const { return model.borderWidth; }
    void setBorderWidth(double w);
    gfx::Color borderColor() const { return model.borderColor; }
    void setBorderColor(const gfx::Color& c);

    const std::shared_ptr<gfx::Image>& contents() const { return image; }
    void setContents(std::shared_ptr<gfx::Image> img);
    ContentsGravity contentsGravity() const { return gravity; }
    void setContentsGravity(ContentsGravity g);

    gfx::Color shadowColor() const { return model.shadowColor; }
    void setShadowColor(const gfx::Color& c);
    double shadowOpacity() const { return model.shadowOpacity; }
    void setShadowOpacity(double o);
    double shadowRadius() const { return model.shadowRadius; }
    void setShadowRadius(double r);
    gfx::Size shadowOffset() const { return model.shadowOffset; }
    void setShadowOffset(gfx::Size s);

    // Tree.
    std::shared_ptr<Layer> superlayer() const;
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return children; }
    void addSublayer(std::shared_ptr<Layer> layer);
    // At an index among the sublayers (held to the count).
    void insertSublayer(std::shared_ptr<Layer> layer, std::size_t index);
    void insertSublayerBelow(std::shared_ptr<Layer> layer, const Layer& sibling);
    void insertSublayerAbove(std::shared_ptr<Layer> layer, const Layer& sibling);
    void removeFromSuperlayer();

    // The view this layer backs, if any (set by the view).
    View* delegateView() const { return owner; }
    void setNeedsDisplay();

    // Animations by key. Adding under a key replaces (and stops) the animation of that key; an empty
    // key gets a unique one.
    void addAnimation(BasicAnimation animation, const std::string& key);
    void removeAnimation(const std::string& key);
    void removeAllAnimations();
    const BasicAnimation* animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    bool hasAnimations() const { return !running.empty(); }

    const LayerState& modelState() const { return model; }
    // The values on screen now (run loop clock): the model with the running animations applied.
    LayerState presentation() const;
    LayerState presentationAt(double time) const;

    // Any animatable property by key path ("opacity", "position", "position.x", "bounds",
    // "bounds.size", "transform", "backgroundColor", "cornerRadius", "borderWidth", "borderColor",
    // "zPosition", "shadowOpacity", "shadowRadius", "shadowOffset", "shadowColor", "colors",
    // "locations", "path", "strokeColor", "strokeStart", "strokeEnd"); none for unknown keys and for a
    // path or stroke colour the layer does not have.
    std::optional<AnimatedValue> valueForKeyPath(std::string_view keyPath) const;
    bool setValueForKeyPath(std::string_view keyPath, const AnimatedValue& value);
    static std::optional<AnimatedValue> valueForKeyPathIn(const LayerState& state, std::string_view keyPath);

    // Draws the layer's own content (contents image, gradient, shape, the view's drawing) in its
    // bounds' coordinates; the compositor calls it between the background and the sublayers.
    virtual void drawContents(gfx::GraphicsContext& ctx, const LayerState& state);
    // Where drawContents may draw, in bounds coordinates (what the compositor repaints for it).
    virtual gfx::Rect contentExtent(const LayerState& state) const;
    // Whether drawContents draws anything (an image, a gradient, a shape, text, the view's drawing).
    // The compositor paints such layers (with their sublayers) into a surface of their own at the
    // device scale and keeps it while they do not change.
    virtual bool drawsPictures(const LayerState& state) const;
    // Whether drawContents reads nothing but this layer, its state and its contents image (no
    // view's drawing, no text), so that a painting thread may run it while the main thread draws
    // other pictures.
    virtual bool drawsOnAnyThread(const LayerState& state) const;

    // Count of changes to any layer in the process; windows composite when it moves.
    static unsigned long long changeCount();
    static std::size_t runningAnimationCount();

    // What the compositor compares between frames (besides the presentation): a number that no
    // other layer ever has, and a count of the changes to what the layer draws.
    std::uint64_t serialNumber() const { return serial; }
    unsigned long long contentVersion() const { return contentChanges; }
    // The layer is in a window's tree at the end of a turn: its changes may animate from now on.
    void markShown() { shown = true; }

protected:
    // Every animatable setter goes through here: records the change and makes the implicit or
    // block animation for it.
    void willChange(std::string_view keyPath);
    // Records a change to what the layer draws (where it shows is read from its presentation).
    void touch();
    // Sets a property of the model through willChange when the value differs; false for a key or
    // value that does not apply.
    bool change(std::string_view keyPath, const AnimatedValue& value);
    // Edits the model after willChange(keyPath), for values an AnimatedValue cannot hold (none).
    void changeModel(std::string_view keyPath, const std::function<void(LayerState&)>& edit);
    // Whether the layer shows a contents image or its view's own drawing.
    bool drawsImageOrView() const;

private:
    friend class View;
    friend class ViewAnimation;
    struct Running {
        std::string key;
        BasicAnimation animation;
        double begin = 0;
        std::optional<AnimatedValue> startValue; // resolved "from" when it was absent
        std::uint64_t serial = 0;
        const void* block = nullptr; // the block that made it, while it sets its values
        bool fromBlock = false;
        bool silenced = false; // a later block began from what was on screen
    };
    void finishAnimation(const std::string& key, std::uint64_t serial);
    void stopRunning(Running r, bool finished);
    void scheduleEnd(const Running& r);
    void touchPresentation();
    void addBlockAnimation(std::string_view keyPath);
    void settleBlockAnimation(const std::string& key);

    LayerState model;
    gfx::Point anchor{0.5, 0.5};
    bool hidden = false;
    bool masks = false;
    unsigned cornerMask = gfx::corner::all;
    std::shared_ptr<gfx::Image> image;
    ContentsGravity gravity = ContentsGravity::Resize;

    Layer* parent = nullptr; // cleared when the parent goes; held weakly
    std::vector<std::shared_ptr<Layer>> children;
    View* owner = nullptr;
    std::vector<Running> running;
    std::uint64_t serial = 0;
    unsigned long long contentChanges = 0;
    bool shown = false;
};

} // namespace vorn::ui
