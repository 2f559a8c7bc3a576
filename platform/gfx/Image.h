#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::core {
class Bundle;
}

namespace vorn::gfx {

// Decoded pixels with a size in points and a scale. Each pixel is one 32-bit word in the machine's
// byte order with premultiplied alpha in bits 24-31, then red, green, blue (Cairo's ARGB32, and the
// layout the subtitle bridge renders into). Rows lie `stride()` words apart. Immutable once shared.
class Image {
public:
    // A cleared (transparent) image of w x h pixels; none when either is below 1 or too large.
    static std::shared_ptr<Image> make(int pixelWidth, int pixelHeight, double scale = 1.0);
    // Copies pixels from a premultiplied buffer whose rows lie strideWords apart (a bitmap context
    // over a buffer); none when the sizes are not positive or the stride is below the width.
    static std::shared_ptr<Image> fromPremultiplied(const std::uint32_t* pixels, int pixelWidth,
                                                    int pixelHeight, int strideWords, double scale = 1.0);

    // Decodes encoded bytes: PNG here, and whatever decoders were registered (the image library adds
    // its formats); none for anything that does not decode.
    static std::shared_ptr<Image> decode(std::string_view bytes, double scale = 1.0);
    // Reads and decodes a file; a name ending in "@2x" or "@3x" (before the extension) gives that
    // scale. Source: the path.
    static std::shared_ptr<Image> fromFile(const std::string& path);
    // The image of that name in a bundle: "name", else "name.png", preferring "name@Nx.png" for the
    // preferred scale N. None when the bundle has no such image.
    static std::shared_ptr<Image> named(const core::Bundle& bundle, const std::string& name,
                                        double preferredScale = 1.0);
    // A decoder answers none for bytes that are not its format. Register at start, before any thread
    // decodes; decoding itself may run on any thread.
    using Decoder = std::function<std::shared_ptr<Image>(std::string_view bytes, double scale)>;
    static void registerDecoder(Decoder decoder);

    // Encodes as PNG (straight alpha, as PNG stores it); false when the file cannot be written.
    bool writePng(const std::string& path) const;
    std::string encodePng() const;

    int pixelWidth() const { return w; }
    int pixelHeight() const { return h; }
    double scale() const { return imageScale; }
    // Size in points.
    double width() const { return w / imageScale; }
    double height() const { return h / imageScale; }
    int stride() const { return w; }

    const std::uint32_t* pixels() const { return data.get(); }
    std::uint32_t* mutablePixels() { return data.get(); }
    std::uint32_t pixelAt(int x, int y) const;

    // Where the image came from, for debugging and view dumps (a URL, a path, "buffer").
    const std::string& source() const { return origin; }
    void setSource(std::string s) { origin = std::move(s); }

    Image(int pixelWidth, int pixelHeight, double scale);

private:
    int w = 0;
    int h = 0;
    double imageScale = 1.0;
    struct Release {
        void operator()(std::uint32_t* p) const;
    };
    // Cleared memory that is first touched where it is first written (a large image's pages are
    // not all faulted in by the thread that makes it).
    std::unique_ptr<std::uint32_t[], Release> data;
    std::string origin;
};

} // namespace vorn::gfx
