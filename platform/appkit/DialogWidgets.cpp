#include "platform/appkit/DialogWidgets.h"

#include "platform/appkit/ViewHold.h"
#include "platform/graphics/Raster.h"
#include "platform/graphics/Text.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace gs::plat::appkit {

namespace {

void addRoundedRect(graphics::Context& context, const Rect& r, double radius)
{
    radius = std::clamp(radius, 0.0, std::min(r.width, r.height) * 0.5);
    const double pi = std::numbers::pi;
    context.beginPath();
    if (radius <= 0) {
        context.addRect({r.x, r.y, r.width, r.height});
        return;
    }
    context.moveTo(r.x + radius, r.y);
    context.addArc(r.maxX() - radius, r.y + radius, radius, -pi / 2, 0, false);
    context.addArc(r.maxX() - radius, r.maxY() - radius, radius, 0, pi / 2, false);
    context.addArc(r.x + radius, r.maxY() - radius, radius, pi / 2, pi, false);
    context.addArc(r.x + radius, r.y + radius, radius, pi, 3 * pi / 2, false);
    context.closePath();
}

Rect inset(const Rect& r, double dx, double dy) { return {r.x + dx, r.y + dy, r.width - 2 * dx, r.height - 2 * dy}; }

bool isTab(const Event& event)
{
    TextCommand command{};
    return (event.modifierFlags & kCommandKey) == 0 && EditableText::commandForKey(event, command) &&
           command == TextCommand::insertTab;
}

}  // namespace

void drawTextInView(View& view, std::string_view text, const Font& font, const Colour& colour, bool centred)
{
    graphics::Context* context = view.currentContext();
    if (context == nullptr || text.empty() || !(font.pointSize > 0)) return;
    std::shared_ptr<const text::Font> face = text::Font::system(font.name, font.pointSize);
    if (face == nullptr) return;
    const graphics::Rgba rgba{static_cast<float>(colour.red), static_cast<float>(colour.green),
                              static_cast<float>(colour.blue), static_cast<float>(colour.alpha)};
    const std::optional<text::Line> line = text::Line::make(text, face, rgba);
    if (!line) return;
    const text::TypographicBounds size = line->bounds();
    const Rect b = view.bounds();
    constexpr double kPadding = 2;
    const double x = centred ? b.x + (b.width - size.width) * 0.5 : b.x + kPadding;
    // Centred between ascent and descent; y grows upwards.
    const double baseline = b.y + (b.height - (size.ascent + size.descent)) * 0.5 + size.descent;
    context->saveGState();
    context->clipToRect({b.x, b.y, b.width, b.height});
    context->drawTextLine(*line, {x, baseline});
    context->restoreGState();
}

// --- Box -----------------------------------------------------------------------------------------

Box::Box(Rect frame) : View(frame)
{
    content_ = new View(contentFrame());
    addSubview(content_);
    content_->release();  // the box's subview reference keeps it
}

Rect Box::contentFrame() const
{
    const Rect b = bounds();
    return {margins_.width, margins_.height, std::max(0.0, b.width - 2 * margins_.width),
            std::max(0.0, b.height - 2 * margins_.height)};
}

void Box::setContentViewMargins(Size margins)
{
    margins_ = margins;
    content_->setFrame(contentFrame());
}

void Box::setFrame(Rect frame)
{
    View::setFrame(frame);
    content_->setFrame(contentFrame());
}

void Box::drawRect(Rect)
{
    graphics::Context* context = currentContext();
    if (context == nullptr || type_ == BoxType::separator) return;
    const Rect b = bounds();
    const double border = borderType_ == BorderType::none ? 0 : std::max(0.0, borderWidth_);
    const Rect outline = inset(b, border * 0.5, border * 0.5);
    if (fill_.alpha > 0) {
        context->setFillColor(fill_.red, fill_.green, fill_.blue, fill_.alpha);
        addRoundedRect(*context, outline, cornerRadius_);
        context->fillPath();
    }
    if (border > 0) {
        context->setStrokeColor(border_.red, border_.green, border_.blue, border_.alpha);
        context->setLineWidth(border);
        addRoundedRect(*context, outline, cornerRadius_);
        context->strokePath();
    }
    if (title_.empty() || titlePosition_ == TitlePosition::noTitle) return;
    // The title sits in the margin band it is placed in, inside the border.
    const double band = std::max(0.0, margins_.height - border);
    const bool atBottom = titlePosition_ == TitlePosition::aboveBottom || titlePosition_ == TitlePosition::atBottom ||
                          titlePosition_ == TitlePosition::belowBottom;
    graphics::Context& c = *context;
    const double y = atBottom ? b.y + border : b.maxY() - border - band;
    std::shared_ptr<const text::Font> face = text::Font::system("system", std::min(11.0, std::max(1.0, band)));
    if (face == nullptr) return;
    const std::optional<text::Line> line = text::Line::make(title_, face, graphics::Rgba{0.2f, 0.2f, 0.2f, 1});
    if (!line) return;
    const text::TypographicBounds size = line->bounds();
    const double baseline = y + (band - (size.ascent + size.descent)) * 0.5 + size.descent;
    c.drawTextLine(*line, {b.x + (b.width - size.width) * 0.5, baseline});
}

// --- Button --------------------------------------------------------------------------------------

Button::Button(Rect frame) : Control(frame) {}

bool Button::isOver(const Event& event) const
{
    return bounds().contains(convertPointFromWindow(event.locationInWindow));
}

void Button::mouseDown(const Event& event)
{
    if (!isEnabled()) {
        Control::mouseDown(event);
        return;
    }
    highlighted_ = true;
    setNeedsDisplay(true);
}

void Button::mouseDragged(const Event& event)
{
    const bool over = isOver(event);
    if (over != highlighted_) {
        highlighted_ = over;
        setNeedsDisplay(true);
    }
}

void Button::mouseUp(const Event& event)
{
    ViewHold hold(*this);
    const bool fire = highlighted_ && isOver(event);
    highlighted_ = false;
    setNeedsDisplay(true);
    if (fire) sendAction();
}

void Button::keyDown(const Event& event)
{
    if (isTab(event) && selectNextKeyView(*this)) return;
    Control::keyDown(event);
}

void Button::drawRect(Rect)
{
    graphics::Context* context = currentContext();
    if (context == nullptr) return;
    const Rect b = bounds();
    const Rect face = inset(b, 2, 2);
    const double shade = highlighted_ ? 0.72 : 0.98;
    context->setFillColor(shade, shade, shade, 1);
    addRoundedRect(*context, face, bezel_ == BezelStyle::rounded ? 4 : 0);
    context->fillPath();
    context->setStrokeColor(0.45, 0.45, 0.45, 1);
    context->setLineWidth(bezel_ == BezelStyle::thickSquare || bezel_ == BezelStyle::thickerSquare ? 2 : 1);
    addRoundedRect(*context, face, bezel_ == BezelStyle::rounded ? 4 : 0);
    context->strokePath();
    drawTextInView(*this, title_, font(), isEnabled() ? Colour::black() : Colour{0.5, 0.5, 0.5, 1}, true);
}

// --- Label ---------------------------------------------------------------------------------------

Label::Label(Rect frame) : TextField(frame)
{
    setEditable(false);
    setBordered(false);
    setDrawsBackground(false);
}

}  // namespace gs::plat::appkit
