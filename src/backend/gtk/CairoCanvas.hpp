#pragma once

#include <cairo.h>

#include <cstdint>
#include <vector>

#include "backend/gtk/Holders.hpp"
#include "platform/Canvas.hpp"

namespace Corvanta {

// Draws on a cairo context whose user space is already scaled to the image's nominal points.
class CairoCanvas : public Canvas {
  public:
    explicit CairoCanvas(cairo_t* context) : context(context) {}

    void fillPolygonWithGradient(const std::vector<ContentPoint>& corners, Colour start, Colour end,
                                 double angleDegrees) override;
    void fillRoundedRect(const ContentRect& rect, double radius, Colour colour) override;

  private:
    cairo_t* context;
};

// The picture as a square ARGB32 image of `pixels` on each side, transparent where it draws
// nothing; wholly transparent when it has no drawing.
CairoSurface renderPicture(const Picture& picture, int pixels);

// An icon as the desktop's tray and notification protocols carry it: straight (not premultiplied)
// ARGB, four bytes a pixel in network byte order, rows top to bottom.
struct NetworkPixmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> argb;
};
NetworkPixmap networkPixmap(cairo_surface_t* image);

}  // namespace Corvanta
