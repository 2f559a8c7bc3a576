/*
 * Exercises views in three respects: how frame, bounds, centre and transform determine each other,
 * how subviews and their layers stay in the same order, and when hooks and layout run. A recording
 * subclass appends each hook to a log owned by the test, and the tests compare whole logs, so an
 * additional or missing call fails as well as a misplaced one. Layout for views in a window is
 * driven by turning the main run loop by hand.
 */
#include "platform/ui/View.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vorn;
using namespace vorn::ui;

namespace {

// Maps (x, y) to (x - 0.22y, y): a point 10 further down moves 2.2 to the left, which makes
// upright edges lean right.
const gfx::AffineTransform slant{1, 0, -0.22, 1, 0, 0};

void expectRect(const gfx::Rect& r, double x, double y, double w, double h) {
    EXPECT_NEAR(r.origin.x, x, 1e-9);
    EXPECT_NEAR(r.origin.y, y, 1e-9);
    EXPECT_NEAR(r.size.width, w, 1e-9);
    EXPECT_NEAR(r.size.height, h, 1e-9);
}

// Writes every hook it receives into a shared log.
class Recorder : public View {
public:
    // The log is held by reference and has to outlive the recorder, so the tests declare it before
    // the window and the views. Each override logs first and then calls the base, which puts an
    // outer hook ahead of anything the base call sets off.
    Recorder(std::string n, std::vector<std::string>& l) : name(std::move(n)), log(l) {}
    void willMoveToWindow(Window* w) override {
        log.push_back(name + ".willMoveToWindow(" + (w ? "window" : "none") + ")");
        View::willMoveToWindow(w);
    }
    void didMoveToWindow() override {
        // The window is read from the view and not passed in, so the entry also shows that
        // window() already has its new value when the hook runs.
        log.push_back(name + ".didMoveToWindow(" + (window() ? "window" : "none") + ")");
        View::didMoveToWindow();
    }
    void willMoveToSuperview(View* s) override {
        log.push_back(name + ".willMoveToSuperview(" + (s ? "view" : "none") + ")");
        View::willMoveToSuperview(s);
    }
    void didMoveToSuperview() override {
        log.push_back(name + ".didMoveToSuperview");
        View::didMoveToSuperview();
    }
    void didAddSubview(View& v) override {
        // A subview that is not a recorder has no name to log and appears as "view".
        auto* r = dynamic_cast<Recorder*>(&v);
        log.push_back(name + ".didAddSubview(" + (r ? r->name : "view") + ")");
        View::didAddSubview(v);
    }
    void removeFromSuperview() override {
        log.push_back(name + ".removeFromSuperview");
        View::removeFromSuperview();
    }
    void layoutSubviews() override {
        log.push_back(name + ".layoutSubviews");
        View::layoutSubviews();
    }

    std::string name;
    std::vector<std::string>& log;
};

} // namespace

TEST(ViewGeometry, FrameBoundsAndCenterUnderTheSlant) {
    // A row name: bounds and centre set, the frame follows from the transform.
    auto v = View::make();
    v->setTransform(slant);
    v->setBounds({0, 0, 104, 22.5});
    // The centre is half of the bounds, 104 / 2 and 22.5 / 2, so an upright view would sit at the
    // origin.
    v->setCenter({52, 11.25});
    expectRect(v->bounds(), 0, 0, 104, 22.5);
    EXPECT_EQ(v->center(), (gfx::Point{52, 11.25}));
    // The sheared box is 0.22 x 22.5 = 4.95 wider, about the same centre.
    expectRect(v->frame(), -2.475, 0, 108.95, 22.5);

    // Setting the frame of a slanted view keeps it: the bounds shrink to make room for the lean.
    v->setFrame({10, 20, 108.95, 22.5});
    expectRect(v->frame(), 10, 20, 108.95, 22.5);
    expectRect(v->bounds(), 0, 0, 104, 22.5);
    // The centre is the middle of the slanted box: 10 + 54.475 = 64.475.
    EXPECT_NEAR(v->center().x, 10 + 108.95 / 2, 1e-9);

    // Back to identity: the frame is the bounds around the centre again.
    v->setTransform({});
    // The centre and bounds survive the change of transform, so the left edge is 64.475 - 52 =
    // 12.475.
    expectRect(v->frame(), 12.475, 20, 104, 22.5);
}

TEST(ViewGeometry, FlexibleWidthAndHeightFollowTheSuperview) {
    auto parent = View::make({0, 0, 100, 100});
    auto fill = View::make({0, 0, 100, 100});
    fill->setAutoresizingMask(autoresizing::flexibleWidth | autoresizing::flexibleHeight);
    auto fixed = View::make({10, 10, 20, 20});
    parent->addSubview(fill);
    parent->addSubview(fixed);
    // The width grows by 200 and the height shrinks by 50. The view with both flexible flags takes
    // up the whole change; the one without a mask keeps its place and size.
    parent->setFrame({0, 0, 300, 50});
    expectRect(fill->frame(), 0, 0, 300, 50);
    expectRect(fixed->frame(), 10, 10, 20, 20);
}

TEST(ViewGeometry, BadNumbersNeverReachTheGeometry) {
    auto v = View::make({0, 0, 10, 10});
    // NaN and both infinities are tried, as one of them in a frame would spread to whatever is
    // computed from it.
    v->setFrame({NAN, INFINITY, -INFINITY, NAN});
    v->setAlpha(NAN);
    v->setTransform({NAN, 0, 0, 1, 0, 0});
    const gfx::Rect f = v->frame();
    EXPECT_TRUE(std::isfinite(f.origin.x) && std::isfinite(f.size.width));
    EXPECT_EQ(v->alpha(), 1);
    // A single NaN entry is enough to leave the whole transform at identity.
    EXPECT_TRUE(v->transform().isIdentity());
}

TEST(ViewHierarchy, InsertAboveBelowAndAtKeepLayersInStep) {
    auto parent = View::make();
    auto a = View::make(), b = View::make(), c = View::make(), d = View::make();
    auto extra = Layer::make();
    parent->addSubview(a);
    parent->layer()->addSublayer(extra); // a sublayer of its own lies above a
    parent->addSubview(b);
    parent->insertSubviewBelow(c, b);
    // Index 0 puts the new layer under the others. The layers now run d, a, extra, c, b.
    parent->insertSubview(d, 0);
    // The view is already a child, so it must be taken out of its old place and not listed twice.
    // Its layer moves along, past the extra one, giving d, extra, c, b, a.
    parent->insertSubviewAbove(a, b); // a move
    const std::vector<std::shared_ptr<View>> order{d, c, b, a};
    EXPECT_EQ(parent->subviews(), order);
    const auto& layers = parent->layer()->sublayers();
    // Four views and the extra layer; the assertion stops the test before the indexing below could
    // run past the end.
    ASSERT_EQ(layers.size(), 5u);
    EXPECT_EQ(layers[0], d->layer());
    EXPECT_EQ(layers[1], extra);
    EXPECT_EQ(layers[2], c->layer());
    EXPECT_EQ(layers[3], b->layer());
    EXPECT_EQ(layers[4], a->layer());
    a->addSubview(parent); // a cycle is refused
    EXPECT_TRUE(a->subviews().empty());
    b->setTag(7);
    EXPECT_EQ(parent->viewWithTag(7), b);
    EXPECT_EQ(parent->viewWithTag(8), nullptr);
}

TEST(ViewHierarchy, HooksInOrderWhenJoiningAndLeavingAWindow) {
    std::vector<std::string> log;
    auto window = Window::make({0, 0, 100, 100});
    auto outer = std::make_shared<Recorder>("outer", log);
    auto inner = std::make_shared<Recorder>("inner", log);
    outer->addSubview(inner);
    // Neither view is in a window yet, so no window hooks appear, and the parent is told last.
    EXPECT_EQ(log, (std::vector<std::string>{"inner.willMoveToSuperview(view)", "inner.didMoveToSuperview",
                                             "outer.didAddSubview(inner)"}));
    log.clear();
    window->addSubview(outer);
    // The superview hooks enclose the window hooks, and in each window phase the outer view comes
    // before the inner one. The whole subtree hears that it will move before any of it hears that
    // it did.
    EXPECT_EQ(log,
              (std::vector<std::string>{"outer.willMoveToSuperview(view)", "outer.willMoveToWindow(window)",
                                        "inner.willMoveToWindow(window)", "outer.didMoveToWindow(window)",
                                        "inner.didMoveToWindow(window)", "outer.didMoveToSuperview"}));
    EXPECT_EQ(inner->window(), window);
    log.clear();
    outer->removeFromSuperview();
    // Leaving follows the same pattern with "none", after the call to removeFromSuperview itself.
    EXPECT_EQ(log, (std::vector<std::string>{"outer.removeFromSuperview", "outer.willMoveToSuperview(none)",
                                             "outer.willMoveToWindow(none)", "inner.willMoveToWindow(none)",
                                             "outer.didMoveToWindow(none)", "inner.didMoveToWindow(none)",
                                             "outer.didMoveToSuperview"}));
    EXPECT_EQ(inner->window(), nullptr);
    // Moving to another superview outside any window calls no window hooks.
    log.clear();
    auto other = View::make();
    other->addSubview(inner);
    // The old parent loses the view without a call to the overridable removeFromSuperview, which
    // would have left an entry in the log. Code that overrides that method cannot count on seeing
    // a move between superviews.
    EXPECT_EQ(log, (std::vector<std::string>{"inner.willMoveToSuperview(view)", "inner.didMoveToSuperview"}));
    EXPECT_TRUE(outer->subviews().empty());
}

TEST(ViewHierarchy, OneLayoutPassPerTurnForViewsInAWindow) {
    std::vector<std::string> log;
    auto window = Window::make({0, 0, 100, 100});
    auto v = std::make_shared<Recorder>("v", log);
    window->addSubview(v);
    auto& loop = core::RunLoop::main();
    loop.runOnce();
    // Only layout entries are counted, because joining the window has logged its hooks too.
    EXPECT_EQ(std::count(log.begin(), log.end(), "v.layoutSubviews"), 1);
    log.clear();
    loop.runOnce();
    EXPECT_TRUE(log.empty()); // nothing asked for layout
    // Two requests before the same turn merge into one pass.
    v->setNeedsLayout();
    v->setNeedsLayout();
    loop.runOnce();
    EXPECT_EQ(log, std::vector<std::string>{"v.layoutSubviews"});
    log.clear();
    v->setFrame({0, 0, 50, 50}); // a new size lays the view out again
    loop.runOnce();
    EXPECT_EQ(log, std::vector<std::string>{"v.layoutSubviews"});
    log.clear();
    v->setFrame({10, 10, 50, 50}); // a move alone does not
    loop.runOnce();
    EXPECT_TRUE(log.empty());
    // Outside a window nothing lays out until asked.
    auto loose = std::make_shared<Recorder>("loose", log);
    loop.runOnce();
    EXPECT_TRUE(log.empty());
    // This lays out at once, without a turn of the loop.
    loose->layoutIfNeeded();
    EXPECT_EQ(log, std::vector<std::string>{"loose.layoutSubviews"});
}

TEST(ViewHierarchy, LeavingWithTheLastReferenceIsSafe) {
    std::vector<std::string> log;
    auto window = Window::make({0, 0, 10, 10});
    std::weak_ptr<View> weak;
    {
        auto v = std::make_shared<Recorder>("v", log);
        v->addSubview(View::make());
        window->addSubview(v);
        weak = v;
    }
    // The window held the only lasting reference, so the view would be destroyed in the middle of
    // its own removal if nothing else kept it. The temporary from lock() does so until the end of
    // the statement, and by the next line the view is gone.
    weak.lock()->removeFromSuperview();
    EXPECT_TRUE(weak.expired());
    auto child = View::make();
    {
        auto parent = View::make();
        parent->addSubview(child);
    }
    // The child outlives its parent here and must read null, not a dangling pointer.
    EXPECT_EQ(child->superview(), nullptr); // the superview is held weakly
}
