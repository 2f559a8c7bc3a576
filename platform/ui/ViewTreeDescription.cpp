/*
 * Turns a view and everything below it into nested script objects by recursion, only reading the
 * tree as it goes. describe writes one view's properties, hands its backing layer to
 * layerDescription and then calls itself for the subviews. layerDescription recurses on its own
 * through the layers that back no view, so two walks interleave: one over views, one over loose
 * layers. The small helpers above them fix the key names for points, sizes, colours and fonts, and
 * a script reading the result depends on those names.
 */
#include "platform/ui/ViewTreeDescription.h"

#include "platform/ui/GradientLayer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/View.h"

namespace vorn::ui {

namespace {

using core::Array;
using core::Object;
using core::Value;

Value point(gfx::Point p) {
    return Object{{"x", p.x}, {"y", p.y}};
}
Value size(gfx::Size s) {
    return Object{{"width", s.width}, {"height", s.height}};
}
Value rect(const gfx::Rect& r) {
    return Object{{"x", r.origin.x}, {"y", r.origin.y}, {"width", r.size.width}, {"height", r.size.height}};
}
Value color(const gfx::Color& c) {
    return Object{{"r", c.red}, {"g", c.green}, {"b", c.blue}, {"a", c.alpha}};
}
Value transform(const gfx::AffineTransform& t) {
    return Object{{"a", t.a}, {"b", t.b}, {"c", t.c}, {"d", t.d}, {"tx", t.tx}, {"ty", t.ty}};
}

Value font(const gfx::Font& f) {
    return Object{{"name", f.name()},
                  {"family", f.family()},
                  {"size", f.pointSize()},
                  {"weight", f.numericWeight()},
                  {"italic", f.isItalic()}};
}

// With backing true the frame, hidden flag and background colour are left out, because describe
// has already written them from the view. A loose layer has no view to report them, so they are
// written here, the colour only when it is not clear.
Value layerDescription(const Layer& l, bool backing) {
    Object o;
    o.set("kind", l.kindName());
    if (!backing) {
        o.set("frame", rect(l.frame()));
        o.set("hidden", l.isHidden());
        if (!l.backgroundColor().isClear()) o.set("backgroundColor", color(l.backgroundColor()));
    }
    o.set("cornerRadius", l.cornerRadius());
    o.set("maskedCorners", static_cast<double>(l.maskedCorners()));
    o.set("masksToBounds", l.masksToBounds());
    o.set("borderWidth", l.borderWidth());
    o.set("borderColor", color(l.borderColor()));
    o.set("opacity", l.opacity());
    o.set("zPosition", l.zPosition());
    // The shadow key exists only when the shadow opacity is above 0, so a reader must treat it as
    // optional.
    if (l.shadowOpacity() > 0) {
        o.set("shadow", Object{{"color", color(l.shadowColor())},
                               {"opacity", l.shadowOpacity()},
                               {"radius", l.shadowRadius()},
                               {"offset", size(l.shadowOffset())}});
    }
    // The cast gives null for layers of another kind, so the gradient keys appear on gradient
    // layers alone.
    if (auto* g = dynamic_cast<const GradientLayer*>(&l)) {
        Array colors;
        for (const auto& c : g->colors())
            colors.push_back(color(c));
        Array locations(g->locations().begin(), g->locations().end());
        o.set("colors", std::move(colors));
        o.set("locations", std::move(locations));
        o.set("startPoint", point(g->startPoint()));
        o.set("endPoint", point(g->endPoint()));
    }
    if (auto* s = dynamic_cast<const ShapeLayer*>(&l)) {
        // Without a path this stays a default Value, and the key is still written. The fill and
        // stroke colours below work the same way.
        Value bounds;
        if (s->path()) bounds = rect(s->path()->bounds());
        o.set("pathBounds", std::move(bounds));
        o.set("strokeStart", s->strokeStart());
        o.set("strokeEnd", s->strokeEnd());
        o.set("lineWidth", s->lineWidth());
        Value fill, stroke;
        if (s->fillColor()) fill = color(*s->fillColor());
        if (s->strokeColor()) stroke = color(*s->strokeColor());
        o.set("fillColor", std::move(fill));
        o.set("strokeColor", std::move(stroke));
    }
    // Sublayers that back no view; the views' own layers appear as subviews.
    Array subs;
    // A layer that backs a view is skipped together with everything beneath it; describe reaches
    // it through the subviews instead.
    for (const auto& sub : l.sublayers())
        if (!sub->delegateView()) subs.push_back(layerDescription(*sub, false));
    o.set("sublayers", std::move(subs));
    return o;
}

Value describe(const View& v) {
    Object o;
    o.set("class", v.className());
    // The conversion to double is exact for tags up to 2^53 in magnitude; larger ones may be
    // rounded.
    o.set("tag", static_cast<double>(v.tag()));
    o.set("frame", rect(v.frame()));
    o.set("bounds", rect(v.bounds()));
    o.set("center", point(v.center()));
    o.set("transform", transform(v.transform()));
    o.set("alpha", v.alpha());
    o.set("hidden", v.isHidden());
    o.set("backgroundColor", color(v.backgroundColor()));
    o.set("clipsToBounds", v.clipsToBounds());
    o.set("layer", layerDescription(*v.layer(), true));
    if (auto* label = dynamic_cast<const Label*>(&v)) {
        o.set("text", label->text());
        o.set("font", font(label->font()));
        o.set("textColor", color(label->textColor()));
        o.set("numberOfLines", label->numberOfLines());
    }
    if (auto* iv = dynamic_cast<const ImageView*>(&v)) {
        // An image view without an image still gets the key, with a default Value, so a missing
        // key means the view is not an image view.
        if (const auto& img = iv->image())
            o.set("image", Object{{"source", img->source()}, {"size", size({img->width(), img->height()})}});
        else
            o.set("image", Value());
    }
    Array subviews;
    for (const auto& s : v.subviews())
        subviews.push_back(describe(*s));
    o.set("subviews", std::move(subviews));
    return o;
}

} // namespace

core::Value describeViewTree(const View& root) {
    return describe(root);
}

} // namespace vorn::ui
