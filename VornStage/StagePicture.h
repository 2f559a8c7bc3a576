#pragma once

#include "platform/gfx/Color.h"
#include "platform/gfx/Image.h"
#include "platform/images/PixelSize.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vorn::core {
class Bundle;
}
namespace vorn::images {
class LoadHandle;
}

namespace vorn {

// One poster or backdrop loaded from a URL text. Until its image is there it shows a placeholder:
// its background colour, the stage mark and, for a real item, the item's name. Writing a field
// takes effect at once; `onReady` is told when the picture shows an image. Main thread only.
class StagePicture : public ui::View {
public:
    static std::shared_ptr<StagePicture> make(gfx::Rect frame = {});
    explicit StagePicture(gfx::Rect frame = {});
    ~StagePicture() override;
    const char* className() const override { return "StagePicture"; }

    const std::shared_ptr<ui::ImageView> imageView = ui::ImageView::make();
    const std::shared_ptr<ui::Label> titleLabel = ui::Label::make();
    const std::shared_ptr<ui::ImageView> markView = ui::ImageView::make(stageMark());

    // Asks for the image of the text, decoded for `drawnSize` in points (empty: the picture's
    // bounds). A repeat of the last request starts nothing; one that needs more pixels than the
    // last load asked for loads the text again.
    void load(std::optional<std::string> url, gfx::Size drawnSize = {});
    // Background colour, and which of mark, image and title show.
    void updateLook();
    void layoutSubviews() override;

    // Corner radius, with only the left corners rounded when squareRight.
    void setRadius(double r);
    void setSquareRight(bool square);
    // These three run updateLook().
    void setDummy(bool d);
    void setPlaceholderColor(const gfx::Color& c);
    void setShowMark(bool show);
    // The title label shows the title upper-cased; what shows is left to the next updateLook().
    void setTitle(std::optional<std::string> t);

    // Told when the picture shows an image; held strongly, so it should hold its objects weakly.
    std::function<void()> onReady;

    // The text of the last request that was not a repeat, and whether its load is pending.
    const std::optional<std::string>& urlText() const { return url; }
    bool hasPendingLoad() const { return token != nullptr; }

    // The placeholder mark: the image "vorn_stage_mark" of the application package's resource
    // bundle "VornStageAssets", read once per process; none when either is missing.
    static const std::shared_ptr<gfx::Image>& stageMark();
    // One reading of the mark from a package.
    static std::shared_ptr<gfx::Image> readStageMark(const core::Bundle& package);

private:
    void applyCorners();
    void completed(const std::string& forUrl, const std::shared_ptr<gfx::Image>& loaded);

    std::optional<std::string> url;
    std::shared_ptr<images::LoadHandle> token;
    // The pixels the last load asked for, and whether it failed: then the image shown (if any)
    // is an earlier text's, and the picture is not ready for `url`.
    images::PixelSize requested;
    bool lastLoadFailed = false;
    double radius = 6;
    bool squareRight = false;
    bool dummy = false;
    std::optional<std::string> title;
    gfx::Color placeholderColor = gfx::Color::black();
    bool showMark = true;
};

} // namespace vorn
