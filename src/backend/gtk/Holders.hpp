#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <cairo.h>
#include <glib-object.h>

#include <memory>

namespace Corvanta {

// Owning holders for the C resources the backend takes: each releases what it holds exactly once,
// on every path out of the scope that took it.

struct GObjectRelease {
    void operator()(gpointer object) const { g_object_unref(object); }
};
// A strong reference to a GObject (or anything derived from it).
template <typename T>
using GObjectRef = std::unique_ptr<T, GObjectRelease>;

struct GVariantRelease {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using GVariantRef = std::unique_ptr<GVariant, GVariantRelease>;

struct GFreeRelease {
    void operator()(gpointer memory) const { g_free(memory); }
};
// Text GLib hands over for the caller to free.
using GText = std::unique_ptr<gchar, GFreeRelease>;

struct GErrorRelease {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorHolder = std::unique_ptr<GError, GErrorRelease>;

struct GBytesRelease {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesRef = std::unique_ptr<GBytes, GBytesRelease>;

struct CairoSurfaceRelease {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using CairoSurface = std::unique_ptr<cairo_surface_t, CairoSurfaceRelease>;

struct CairoRegionRelease {
    void operator()(cairo_region_t* region) const { cairo_region_destroy(region); }
};
using CairoRegion = std::unique_ptr<cairo_region_t, CairoRegionRelease>;

struct XFreeRelease {
    void operator()(void* data) const { XFree(data); }
};
// Memory Xlib returns for the caller to free with XFree.
template <typename T>
using XData = std::unique_ptr<T, XFreeRelease>;

struct XRRScreenResourcesRelease {
    void operator()(XRRScreenResources* resources) const { XRRFreeScreenResources(resources); }
};
using XRRScreenResourcesHolder = std::unique_ptr<XRRScreenResources, XRRScreenResourcesRelease>;

struct XRROutputInfoRelease {
    void operator()(XRROutputInfo* info) const { XRRFreeOutputInfo(info); }
};
using XRROutputInfoHolder = std::unique_ptr<XRROutputInfo, XRROutputInfoRelease>;

struct XDisplayRelease {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
// A connection of our own to the X server, closed with the holder.
using XConnection = std::unique_ptr<Display, XDisplayRelease>;

}  // namespace Corvanta
