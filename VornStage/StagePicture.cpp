/*
 * Shows one remote image over a placeholder and keeps the two in step. load() compares a request
 * with the last one, cancels a pending load when they differ and starts the next; completed()
 * takes a result only while its text is still `url`, then sets the image, runs updateLook() and
 * calls `onReady`. What is visible follows from the flags and from whether an image is set, so
 * code that changes the image must run updateLook() afterwards. Frames and the title's size depend
 * on the bounds and are set in layoutSubviews().
 */
#include "VornStage/StagePicture.h"

#include "VornStage/AppFont.h"
#include "VornStage/TextCase.h"
#include "platform/core/Bundle.h"
#include "platform/core/Url.h"
#include "platform/gfx/Path.h"
#include "platform/images/ImageManager.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"

#include <algorithm>

namespace vorn {

namespace {

gfx::Font titleFont(double size) {
    return withItalic(gfx::Font::system(size, gfx::FontWeight::Heavy));
}

} // namespace

// The picture must be owned by a shared_ptr: load() reaches it through weak_from_this(), which is
// empty otherwise, and the result would then be dropped.
std::shared_ptr<StagePicture> StagePicture::make(gfx::Rect frame) {
    return std::make_shared<StagePicture>(frame);
}

StagePicture::StagePicture(gfx::Rect frame) : ui::View(frame) {
    setClipsToBounds(true);

    imageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    imageView->setClipsToBounds(true);
    imageView->setAutoresizingMask(ui::autoresizing::flexibleWidth | ui::autoresizing::flexibleHeight);

    markView->setContentMode(ui::ContentMode::ScaleAspectFit);
    markView->setAlpha(0.55);

    // The mark lowest, the title on top.
    addSubview(markView);
    addSubview(imageView);
    addSubview(titleLabel);

    titleLabel->setTextColor(gfx::Color::whiteColor());
    titleLabel->setNumberOfLines(3);
    // Holds only until the first layout, which derives the size from the width.
    titleLabel->setFont(titleFont(12));

    applyCorners();
    updateLook();
}

StagePicture::~StagePicture() = default;

void StagePicture::setRadius(double r) {
    radius = r;
    applyCorners();
}

void StagePicture::setSquareRight(bool square) {
    squareRight = square;
    applyCorners();
}

void StagePicture::applyCorners() {
    layer()->setCornerRadius(radius);
    layer()->setMaskedCorners(squareRight ? gfx::corner::topLeft | gfx::corner::bottomLeft
                                          : gfx::corner::all);
}

void StagePicture::setDummy(bool d) {
    dummy = d;
    updateLook();
}

void StagePicture::setPlaceholderColor(const gfx::Color& c) {
    placeholderColor = c;
    updateLook();
}

void StagePicture::setShowMark(bool show) {
    showMark = show;
    updateLook();
}

void StagePicture::setTitle(std::optional<std::string> t) {
    title = std::move(t);
    titleLabel->setText(title ? upperCased(*title) : std::string());
}

// A dummy shows at most the mark, even when an image is set. Otherwise an image hides both mark
// and title, and without one the title shows if it is set.
void StagePicture::updateLook() {
    setBackgroundColor(placeholderColor);
    const bool hasImage = imageView->image() != nullptr;
    markView->setHidden(!(showMark && (dummy || !hasImage)));
    imageView->setHidden(dummy);
    titleLabel->setHidden(!(!dummy && !hasImage && title));
}

void StagePicture::layoutSubviews() {
    ui::View::layoutSubviews();
    const gfx::Rect b = bounds();
    const double w = b.size.width, h = b.size.height;
    imageView->setFrame(b);

    const double side = std::min(w, h) * 0.26;
    markView->setFrame({(w - side) / 2, (h - side) / 2, side, side});

    // At width 200 the inset is 16 and the font size 22; below a width of about 82 the floor of 9
    // applies. The font must be set before measuring, since the height found places the label's
    // bottom edge one inset above the picture's.
    const double inset = w * 0.08;
    titleLabel->setFont(titleFont(std::max(w * 0.11, 9.0)));
    const double needed = titleLabel->sizeThatFits({w - 2 * inset, h}).height;
    titleLabel->setFrame({inset, h - inset - needed, w - 2 * inset, needed});
}

void StagePicture::load(std::optional<std::string> text, gfx::Size drawnSize) {
    const images::PixelSize need = images::PixelSize::of(
        drawnSize.width > 0 && drawnSize.height > 0 ? drawnSize : bounds().size, ui::Screen::main().scale());
    // With 300 x 450 pixels requested before, a need of 600 x 900 is not covered, so the same text
    // loads again.
    const bool enoughPixels = requested.empty() || (!need.empty() && requested.covers(need));
    if (text == url && (enoughPixels || !text)) {
        // The same request: an image that is already there is ready again, unless the last load
        // failed and what shows is an earlier text's image.
        if (imageView->image() && !token && !lastLoadFailed && onReady) {
            // Calls a copy, because the callback may replace `onReady` and would otherwise destroy
            // the function while it runs.
            auto ready = onReady;
            ready();
        }
        return;
    }
    url = text;
    lastLoadFailed = false;
    if (token) {
        token->cancel();
        token.reset();
    }
    std::optional<core::Url> parsed = text ? core::Url::parse(*text) : std::nullopt;
    // No text, or one that does not parse, drops the old image at once and brings the placeholder
    // back.
    if (!parsed) {
        requested = {};
        imageView->setImage(nullptr);
        updateLook();
        return;
    }
    // The image shown now stays until the completion replaces it.
    std::weak_ptr<ui::View> weak = weak_from_this();
    images::LoadOptions options;
    options.retryFailed = true;
    options.targetPixelSize = requested = need;
    token = images::ImageManager::shared()->loadImage(
        *parsed, options, [weak, forUrl = *text](const images::LoadResult& result) {
            auto self = std::static_pointer_cast<StagePicture>(weak.lock());
            if (!self || !result.finished) return;
            self->completed(forUrl, result.image);
        });
}

void StagePicture::completed(const std::string& forUrl, const std::shared_ptr<gfx::Image>& loaded) {
    if (!url || *url != forUrl) return; // a newer request owns the picture
    token.reset();
    if (!loaded) { // a failed load leaves what was shown
        lastLoadFailed = true;
        return;
    }
    // The look is updated before the callback, so the listener finds the image already visible.
    imageView->setImage(loaded);
    updateLook();
    if (onReady) {
        auto ready = onReady;
        ready();
    }
}

// A missing mark is remembered too: a null first reading stays for the whole process.
const std::shared_ptr<gfx::Image>& StagePicture::stageMark() {
    // Made once, also when two threads ask first at the same time.
    static const std::shared_ptr<gfx::Image> mark = readStageMark(*core::Bundle::main());
    return mark;
}

std::shared_ptr<gfx::Image> StagePicture::readStageMark(const core::Bundle& package) {
    auto assets = package.nested("VornStageAssets");
    if (!assets) return nullptr;
    return gfx::Image::named(*assets, "vorn_stage_mark");
}

} // namespace vorn
