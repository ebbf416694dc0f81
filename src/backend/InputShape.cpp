#include "backend/InputShape.hpp"

#include <algorithm>
#include <cmath>

namespace Corvanta {

namespace {

// Far beyond any display, and small enough that every pixel coordinate fits an int.
constexpr double largestWindowSide = 1 << 24;

}  // namespace

std::optional<PixelRect> pixelsWithin(const ContentRect& area, Size window) {
    const double width = std::min(window.width, largestWindowSide);
    const double height = std::min(window.height, largestWindowSide);
    if (!(width > 0) || !(height > 0)) {
        return std::nullopt;
    }
    const double edges[] = {area.minX(), area.minY(), area.maxX(), area.maxY()};
    if (std::any_of(std::begin(edges), std::end(edges),
                    [](double edge) { return std::isnan(edge); })) {
        return std::nullopt;
    }
    const double left = std::floor(std::clamp(area.minX(), 0.0, width));
    const double top = std::floor(std::clamp(area.minY(), 0.0, height));
    const double right = std::ceil(std::clamp(area.maxX(), 0.0, width));
    const double bottom = std::ceil(std::clamp(area.maxY(), 0.0, height));
    if (right <= left || bottom <= top) {
        return std::nullopt;
    }
    return PixelRect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                     static_cast<int>(bottom - top)};
}

std::vector<PixelRect> coveredPixels(const std::vector<ContentRect>& areas, Point offset,
                                     Size window) {
    std::vector<PixelRect> covered;
    if (!(window.width > 0) || !(window.height > 0)) {
        return covered;
    }
    for (const ContentRect& area : areas) {
        // The content has the window's size and clips what lies beyond its edges.
        const double left = std::clamp(area.minX(), 0.0, window.width);
        const double top = std::clamp(area.minY(), 0.0, window.height);
        const double right = std::clamp(area.maxX(), 0.0, window.width);
        const double bottom = std::clamp(area.maxY(), 0.0, window.height);
        const ContentRect inWindow =
            movedBy(makeContentRect(left, top, right - left, bottom - top), offset);
        if (const auto pixels = pixelsWithin(inWindow, window)) {
            covered.push_back(*pixels);
        }
    }
    return covered;
}

std::vector<PixelRect> inputShape(const std::optional<std::vector<ContentRect>>& panels,
                                  Point offset, Size window) {
    std::vector<ContentRect> areas =
        panels ? *panels
               : std::vector<ContentRect>{makeContentRect(0, 0, window.width, window.height)};
    // The grips take presses only once the content rests: a drag begun on a grip that is still
    // sliding would be measured from a corner that keeps moving.
    if (offset == Point{}) {
        const double bottom = window.height - gripSide;
        areas.push_back(makeContentRect(0, bottom, gripSide, gripSide));
        areas.push_back(makeContentRect(window.width - gripSide, bottom, gripSide, gripSide));
    }
    return coveredPixels(areas, offset, window);
}

}  // namespace Corvanta
