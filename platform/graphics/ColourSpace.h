#pragma once
// Colour spaces of bitmaps, images and shadows.
//
// On this platform every colour space draws as device RGB: a colour space is only an
// identity (two spaces are the same space when they are the same object) and an optional
// name for log lines. The editor keeps one process-wide current colour space, which new
// bitmap contexts and images take; while none has been set it is device RGB.
//
// THREADS: ColourSpace objects are immutable; any thread. The current colour space is an
// atomic shared pointer: any thread may read it while the editor's thread replaces it.

#include <memory>
#include <optional>
#include <string>

namespace gs::plat::graphics {

// The components of a colour in a colour space: red, green, blue and alpha, 0..1, straight
// (not premultiplied).
struct Rgba {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 1;
};

class ColourSpace {
public:
    // A new colour space, distinct from every other; `name` is what log lines show.
    static std::shared_ptr<const ColourSpace> make(std::optional<std::string> name);

    // The one device RGB colour space of the process, named "DeviceRGB".
    static const std::shared_ptr<const ColourSpace>& deviceRGB();

    // Empty for an unnamed colour space.
    const std::optional<std::string>& name() const { return name_; }

    explicit ColourSpace(std::optional<std::string> name) : name_(std::move(name)) {}

private:
    std::optional<std::string> name_;
};

// The current colour space of bitmap contexts, images and shadows; device RGB while none has
// been set. [any thread]
std::shared_ptr<const ColourSpace> currentColourSpace();

// Makes `space` the current colour space (null returns to device RGB). [editor thread]
void setCurrentColourSpace(std::shared_ptr<const ColourSpace> space);

}  // namespace gs::plat::graphics
