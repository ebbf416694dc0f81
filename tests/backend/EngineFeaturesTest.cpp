#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <set>
#include <string>

#include "backend/EngineRendering.hpp"

namespace Corvanta {
namespace {

// The engine takes a feature it does not know without complaint: a renamed identifier would
// silently leave the page painted through GL on a machine without a GPU.
TEST(EngineFeatures, EveryFeatureTheViewSetsIsOneTheInstalledEngineKnows) {
    std::set<std::string> known;
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        known.insert(webkit_feature_get_identifier(webkit_feature_list_get(features, i)));
    }
    webkit_feature_list_unref(features);
    for (const GlRenderer renderer : {GlRenderer::hardware, GlRenderer::software}) {
        for (const EngineFeature& feature : engineFeaturesFor(renderer)) {
            EXPECT_TRUE(known.contains(std::string{feature.identifier})) << feature.identifier;
        }
    }
}

}  // namespace
}  // namespace Corvanta
