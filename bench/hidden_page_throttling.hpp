#pragma once

// Shared by the benchmarks' bare web views, which hold nothing of the app: only GTK and WebKit.

#include <webkit2/webkit2.h>

#include <cstring>

// A page in a window the compositor may consider hidden would otherwise have its timers slowed,
// and a bare reference would idle more cheaply than the app for a reason that is not the app's.
inline void turnOffHiddenPageThrottling(WebKitSettings* settings) {
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        const char* id = webkit_feature_get_identifier(feature);
        if (std::strcmp(id, "HiddenPageDOMTimerThrottling") == 0 ||
            std::strcmp(id, "HiddenPageDOMTimerThrottlingAutoIncreases") == 0) {
            webkit_settings_set_feature_enabled(settings, feature, FALSE);
        }
    }
    webkit_feature_list_unref(features);
}
