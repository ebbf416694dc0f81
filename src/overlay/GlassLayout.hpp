#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "overlay/GlassPanel.hpp"
#include "platform/Geometry.hpp"
#include "platform/PanelWindow.hpp"

namespace Corvanta {

// The page's panels and what follows from them: the backdrops drawn beneath the page, where
// presses belong to the overlay, and which screen points count as on a panel. Until the page
// declares panels, the whole sheet may stand in for them.
class GlassLayout {
  public:
    // Panels beyond this many in one list are ignored.
    static constexpr std::size_t maximumPanels = 64;
    // Presses this close to a panel still belong to it.
    static constexpr double panelTolerance = 4;
    static constexpr double containerRadius = containerCornerRadius;
    static constexpr double defaultPanelRadius = 16.0;

    // Takes the page's list in place of the current panels; entries that do not describe a
    // usable panel are skipped. The whole sheet stays as it was.
    void setGlass(const nlohmann::json& rects);
    // Forgets the panels and the whole sheet, as for a page that has just been committed.
    void clear();
    void showWholeSheet();

    const std::vector<GlassPanel>& panels() const { return glass; }
    bool hasPanels() const { return !glass.empty(); }
    bool showsWholeSheet() const { return wholeSheet; }

    // What is drawn beneath the page in content of the given size: the panels, or else the whole
    // sheet when it is shown, or else nothing.
    std::vector<RoundedRect> backdrops(Size content) const;
    // Where presses belong to the overlay: the panels grown by the tolerance; none while there
    // are no panels, which leaves the whole content to the overlay.
    std::optional<std::vector<ContentRect>> inputAreas() const;
    // Whether a screen point is on a panel of content whose window has the given frame. Without
    // panels the whole window counts as panel.
    bool isOnPanel(Point point, Rect frame) const;

  private:
    std::vector<GlassPanel> glass;
    bool wholeSheet = false;
};

}  // namespace Corvanta
