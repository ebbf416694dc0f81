/*
 * Draws filled shapes with cairo and turns the result into bytes for the desktop's protocols.
 * `renderPicture` makes an image, scales its context from points to pixels and lets the picture
 * draw through a `CairoCanvas`; `networkPixmap` then reads such an image's pixels and converts
 * them. The canvas borrows its context, so it must not be used after `renderPicture` destroys that
 * context.
 */
#include "backend/gtk/CairoCanvas.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Corvanta {

namespace {

double channel(std::uint8_t value) {
    return value / 255.0;
}

}  // namespace

void CairoCanvas::fillPolygonWithGradient(const std::vector<ContentPoint>& corners, Colour start,
                                          Colour end, double angleDegrees) {
    // Fewer than three corners enclose no area, and the code below reads the first corner
    // unchecked.
    if (corners.size() < 3) {
        return;
    }
    double left = corners[0].x;
    double right = corners[0].x;
    double top = corners[0].y;
    double bottom = corners[0].y;
    cairo_new_path(context);
    cairo_move_to(context, corners[0].x, corners[0].y);
    // The first corner is visited again as a line of no length, which adds nothing to the fill.
    for (const ContentPoint& corner : corners) {
        cairo_line_to(context, corner.x, corner.y);
        left = std::min(left, corner.x);
        right = std::max(right, corner.x);
        top = std::min(top, corner.y);
        bottom = std::max(bottom, corner.y);
    }
    cairo_close_path(context);

    // The gradient's axis runs through the middle of the bounding box at the given angle and just
    // reaches its farthest corners, so the start colour lies on the box's first corner in that
    // direction and the end colour on the last.
    const double radians = angleDegrees * std::numbers::pi / 180.0;
    const double dx = std::cos(radians);
    const double dy = std::sin(radians);
    // Half the box's extent measured along the axis: a box of 100 by 50 gives 50 at 0 degrees, 25
    // at 90 and about 53 at 45. The absolute values keep it positive whichever way the axis
    // points.
    const double halfLength = (right - left) / 2 * std::abs(dx) + (bottom - top) / 2 * std::abs(dy);
    const double middleX = (left + right) / 2;
    const double middleY = (top + bottom) / 2;
    cairo_pattern_t* gradient =
        cairo_pattern_create_linear(middleX - halfLength * dx, middleY - halfLength * dy,
                                    middleX + halfLength * dx, middleY + halfLength * dy);
    cairo_pattern_add_color_stop_rgb(gradient, 0, channel(start.red), channel(start.green),
                                     channel(start.blue));
    cairo_pattern_add_color_stop_rgb(gradient, 1, channel(end.red), channel(end.green),
                                     channel(end.blue));
    cairo_set_source(context, gradient);
    cairo_fill(context);
    // The context holds its own reference to the pattern while it is the source, so this drops
    // only ours.
    cairo_pattern_destroy(gradient);
}

void CairoCanvas::fillRoundedRect(const ContentRect& rect, double radius, Colour colour) {
    // Limits the radius to half the shorter side, so that corners never overlap: a 40 by 20
    // rectangle with radius 15 gets 10, and its short sides become half circles.
    const double r = std::min({radius, rect.size.width / 2, rect.size.height / 2});
    const double quarter = std::numbers::pi / 2;
    cairo_new_path(context);
    // The arcs run clockwise from the top right corner, and cairo joins each to the end of the one
    // before with a straight line, which draws the edges.
    cairo_arc(context, rect.maxX() - r, rect.minY() + r, r, -quarter, 0);
    cairo_arc(context, rect.maxX() - r, rect.maxY() - r, r, 0, quarter);
    cairo_arc(context, rect.minX() + r, rect.maxY() - r, r, quarter, 2 * quarter);
    cairo_arc(context, rect.minX() + r, rect.minY() + r, r, 2 * quarter, 3 * quarter);
    cairo_close_path(context);
    cairo_set_source_rgb(context, channel(colour.red), channel(colour.green), channel(colour.blue));
    cairo_fill(context);
}

CairoSurface renderPicture(const Picture& picture, int pixels) {
    CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels, pixels));
    cairo_t* context = cairo_create(surface.get());
    if (picture.draw && picture.size.width > 0 && picture.size.height > 0) {
        // Each axis has its own factor, so a picture that is not square is stretched to fill the
        // image; 18 points on 36 pixels gives 2. The size test above keeps the division from
        // meeting zero.
        cairo_scale(context, pixels / picture.size.width, pixels / picture.size.height);
        CairoCanvas canvas(context);
        picture.draw(canvas);
    }
    cairo_destroy(context);
    cairo_surface_flush(surface.get());
    return surface;
}

NetworkPixmap networkPixmap(cairo_surface_t* image) {
    // Cairo may still hold drawing back, so it must be flushed before the pixels are read
    // directly.
    cairo_surface_flush(image);
    NetworkPixmap pixmap;
    pixmap.width = cairo_image_surface_get_width(image);
    pixmap.height = cairo_image_surface_get_height(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    // An image without readable pixels gives an empty pixmap of size 0 by 0, not one with a size
    // but no bytes.
    if (data == nullptr || pixmap.width <= 0 || pixmap.height <= 0) {
        return {};
    }
    pixmap.argb.reserve(static_cast<std::size_t>(pixmap.width) * pixmap.height * 4);
    for (int y = 0; y < pixmap.height; ++y) {
        // Rows lie `stride` bytes apart, which may be more than four times the width.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = 0; x < pixmap.width; ++x) {
            // Cairo keeps each pixel as one native-endian word with premultiplied colour.
            const std::uint32_t word = row[x];
            const std::uint32_t alpha = word >> 24;
            // Undoes the premultiplication, adding half of alpha to round to the nearest value: 64
            // at alpha 128 becomes (16320 + 64) / 128 = 128. A wholly transparent pixel has no
            // colour to recover and would divide by zero, so it gives 0.
            const auto straight = [alpha](std::uint32_t premultiplied) {
                return static_cast<std::uint8_t>(
                    alpha == 0 ? 0 : ((premultiplied & 0xFF) * 255 + alpha / 2) / alpha);
            };
            // Appending single bytes, alpha first, gives network order whatever the machine's own
            // byte order is.
            pixmap.argb.push_back(static_cast<std::uint8_t>(alpha));
            pixmap.argb.push_back(straight(word >> 16));
            pixmap.argb.push_back(straight(word >> 8));
            pixmap.argb.push_back(straight(word));
        }
    }
    return pixmap;
}

}  // namespace Corvanta
