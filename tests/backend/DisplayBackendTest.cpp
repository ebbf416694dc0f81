// The GTK backend's view of the display on a real X server (Xvfb, one RandR output), with a work
// area announced the way a window manager does it and an EDID block planted on the output.
// gtest comes before Xlib, whose macros (None, Bool …) would break it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "backend/Edid.hpp"
#include "backend/gtk/GdkScreens.hpp"
#include "backend/gtk/X11HotKeyBackend.hpp"
#include "platform/Editing.hpp"
#include "settings/Settings.hpp"

namespace Corvanta {
namespace {

void describeDesktop(Display* display) {
    const Window root = DefaultRootWindow(display);
    // A window manager's announcement: a panel 30 pixels high along the top of the root.
    const Window check = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    const Atom checkAtom = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    XChangeProperty(display, root, checkAtom, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
    XChangeProperty(display, check, checkAtom, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
    const Atom supported[] = {XInternAtom(display, "_NET_WORKAREA", False)};
    XChangeProperty(display, root, XInternAtom(display, "_NET_SUPPORTED", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(supported), 1);
    const long workarea[] = {0, 30, 1920, 1050};
    XChangeProperty(display, root, XInternAtom(display, "_NET_WORKAREA", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(workarea), 4);
    XSync(display, False);
}

Display* xdisplay() {
    return gdk_x11_display_get_xdisplay(gdk_display_get_default());
}

// Puts `edid` on the output as its EDID property, or removes the property when empty.
void plantEdid(const Bytes& edid) {
    Display* display = xdisplay();
    XRRScreenResources* resources =
        XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
    ASSERT_NE(resources, nullptr);
    ASSERT_GE(resources->noutput, 1);
    const RROutput output = resources->outputs[0];
    const Atom edidAtom = XInternAtom(display, RR_PROPERTY_RANDR_EDID, False);
    // Deleting a property that is not there is an X error; the trap keeps it from ending the test.
    gdk_x11_display_error_trap_push(gdk_display_get_default());
    if (edid.empty()) {
        XRRDeleteOutputProperty(display, output, edidAtom);
    } else {
        XRRChangeOutputProperty(display, output, edidAtom, XA_INTEGER, 8, PropModeReplace,
                                edid.data(), static_cast<int>(edid.size()));
    }
    gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
    XRRFreeScreenResources(resources);
}

TEST(DisplayBackend, FramesAreInPointsWithYUpAndTheWorkAreaLeavesThePanel) {
    GdkScreens backend;
    const auto screens = backend.screens();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].frame, makeRect(0, 0, 1920, 1080));
    // The panel along the top 30 pixels is gone from the visible frame's top, not its bottom.
    EXPECT_EQ(screens[0].visibleFrame, makeRect(0, 0, 1920, 1050));
    ASSERT_TRUE(backend.mainScreen());
    EXPECT_EQ(*backend.mainScreen(), screens[0]);
}

TEST(DisplayBackend, IdentityComesFromTheEdidAndFallsBackToTheName) {
    GdkScreens backend;
    plantEdid({});
    const Screen plain = backend.screens().at(0);
    EXPECT_EQ(plain.uuid, std::nullopt);
    EXPECT_FALSE(plain.localizedName.empty());
    EXPECT_EQ(stableID(plain), plain.localizedName);

    Bytes edid(128, 0);
    const std::uint8_t header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,
                                   0x10, 0xAC, 0xC4, 0xA0, 1,    2,    3,    4};
    std::copy(std::begin(header), std::end(header), edid.begin());
    plantEdid(edid);
    const Screen identified = backend.screens().at(0);
    ASSERT_TRUE(identified.uuid);
    EXPECT_EQ(identified.uuid, displayUUIDFromEdid(edid));
    EXPECT_EQ(stableID(identified), *identified.uuid);
    plantEdid({});
}

TEST(DisplayBackend, PointerIsReportedInTheSameCoordinates) {
    Display* display = xdisplay();
    GdkScreens backend;
    const Rect frame = backend.screens().at(0).frame;
    struct Case {
        int rootX, rootY;
        Point expected;
    };
    const Case cases[] = {
        {10, 0, {10, 1079}},       // top row
        {10, 1079, {10, 0}},       // bottom row
        {1919, 540, {1919, 539}},  // right column
    };
    for (const Case& c : cases) {
        XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, c.rootX, c.rootY);
        XSync(display, False);
        const Point pointer = backend.pointerLocation();
        EXPECT_EQ(pointer.x, c.expected.x) << c.rootX << "," << c.rootY;
        EXPECT_EQ(pointer.y, c.expected.y) << c.rootX << "," << c.rootY;
        EXPECT_TRUE(frame.contains(pointer)) << c.rootX << "," << c.rootY;
    }
}

// Under XWayland the X pointer is current only over an X11 window, and a Wayland client that has
// the focus shows as no active window at all.
TEST(DisplayBackend, AWaylandSessionTrustsThePointerOnlyOverAWindowAndFindsTheActiveOne) {
    Display* display = xdisplay();
    const Window root = DefaultRootWindow(display);
    const Window window = XCreateSimpleWindow(display, root, 100, 200, 300, 150, 0, 0, 0);
    const Window unmapped = XCreateSimpleWindow(display, root, 900, 200, 300, 150, 0, 0, 0);
    const Window gone = XCreateSimpleWindow(display, root, 900, 600, 300, 150, 0, 0, 0);
    XMapWindow(display, window);
    XDestroyWindow(display, gone);
    XSync(display, False);
    const GdkScreens x11{SessionType::x11};
    const GdkScreens wayland{SessionType::wayland};

    struct PointerCase {
        int rootX, rootY;
        bool currentOnWayland;
    };
    for (const PointerCase& c : {PointerCase{150, 250, true}, PointerCase{1500, 900, false}}) {
        XWarpPointer(display, None, root, 0, 0, 0, 0, c.rootX, c.rootY);
        XSync(display, False);
        const Point pointer = x11.pointerLocation();
        EXPECT_EQ(x11.currentPointerLocation(), pointer) << c.rootX << "," << c.rootY;
        EXPECT_EQ(wayland.currentPointerLocation(),
                  c.currentOnWayland ? std::optional{pointer} : std::nullopt)
            << c.rootX << "," << c.rootY;
    }

    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    struct ActiveCase {
        const char* name;
        Window window;
        std::optional<Rect> frame;
    };
    const ActiveCase cases[] = {
        {"a mapped window", window, makeRect(100, 1080 - 200 - 150, 300, 150)},
        {"none: a Wayland client", None, std::nullopt},
        {"an unmapped window", unmapped, std::nullopt},
        {"a window that is gone", gone, std::nullopt},
    };
    for (const ActiveCase& c : cases) {
        XChangeProperty(display, root, active, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&c.window), 1);
        XSync(display, False);
        EXPECT_EQ(wayland.activeWindowFrame(), c.frame) << c.name;
    }
    XDeleteProperty(display, root, active);
    EXPECT_EQ(wayland.activeWindowFrame(), std::nullopt) << "no property";
    XDestroyWindow(display, window);
    XDestroyWindow(display, unmapped);
    XSync(display, False);
}

// Another program on the display, with a connection of its own.
class OtherClient {
  public:
    OtherClient() : display(XOpenDisplay(nullptr)) {}
    ~OtherClient() {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    // Grabs the key on the root window; the X error it met, or Success.
    int grab(unsigned int keycode, unsigned int modifiers) {
        return trapped([&] {
            XGrabKey(display, static_cast<int>(keycode), modifiers, DefaultRootWindow(display),
                     False, GrabModeAsync, GrabModeAsync);
        });
    }
    void ungrab(unsigned int keycode, unsigned int modifiers) {
        trapped([&] {
            XUngrabKey(display, static_cast<int>(keycode), modifiers, DefaultRootWindow(display));
        });
    }

    Display* const display;

  private:
    static inline int trappedError = Success;
    static int record(Display*, XErrorEvent* error) {
        if (trappedError == Success) {
            trappedError = error->error_code;
        }
        return 0;
    }
    template <typename Requests>
    int trapped(Requests requests) {
        trappedError = Success;
        XSync(display, False);
        const XErrorHandler previous = XSetErrorHandler(record);
        requests();
        XSync(display, False);
        XSetErrorHandler(previous);
        return trappedError;
    }
};

// The default, T (evdev 20) with Alt and Super, is X keycode 28 with Mod1 and Mod4.
constexpr std::uint32_t evdevT = 20;
constexpr std::uint32_t altSuperFlags = modifierAlt | modifierSuper;
constexpr unsigned int keycodeT = 28;
constexpr unsigned int altSuper = Mod1Mask | Mod4Mask;
constexpr unsigned int lockStates[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

// How many of the four lock states of the combination another program can still grab; each one
// it takes is let go again.
int freeLockStates(unsigned int keycode, unsigned int modifiers) {
    OtherClient probe;
    int free = 0;
    for (const unsigned int lock : lockStates) {
        if (probe.grab(keycode, modifiers | lock) == Success) {
            ++free;
            probe.ungrab(keycode, modifiers | lock);
        }
    }
    return free;
}

TEST(X11HotKeyBackend, TakesTheCombinationInEveryLockStateUntilLetGo) {
    struct Case {
        std::uint32_t flags;
        unsigned int x;
    };
    const Case cases[] = {
        {altSuperFlags, altSuper},
        {modifierControl, ControlMask},
        {modifierShift | modifierSuper, ShiftMask | Mod4Mask},
        {modifierControl | modifierAlt | modifierShift | modifierSuper,
         ControlMask | Mod1Mask | ShiftMask | Mod4Mask},
    };
    for (const Case& c : cases) {
        X11HotKeyBackend backend;
        ASSERT_TRUE(backend.registerCombination(evdevT, c.flags)) << c.flags;
        EXPECT_EQ(freeLockStates(keycodeT, c.x), 0) << c.flags;
        backend.unregisterCombination();
        EXPECT_EQ(freeLockStates(keycodeT, c.x), 4) << c.flags;
    }
}

TEST(X11HotKeyBackend, ACombinationHeldElsewhereIsRefusedAndLeavesNoGrabOfOurs) {
    // The other program holds one lock state; ours before it in the order may have been taken.
    for (const unsigned int held : lockStates) {
        OtherClient other;
        ASSERT_EQ(other.grab(keycodeT, altSuper | held), Success);
        X11HotKeyBackend backend;
        EXPECT_FALSE(backend.registerCombination(evdevT, altSuperFlags)) << held;
        EXPECT_EQ(freeLockStates(keycodeT, altSuper), 3) << held;
        other.ungrab(keycodeT, altSuper | held);
        EXPECT_EQ(freeLockStates(keycodeT, altSuper), 4) << "lock state " << held;
    }
}

TEST(X11HotKeyBackend, ARegistrationReplacesThePreviousOneAndARefusalDropsIt) {
    X11HotKeyBackend backend;
    ASSERT_TRUE(backend.registerCombination(evdevT, altSuperFlags));
    // The K key: evdev 37, X keycode 45.
    ASSERT_TRUE(backend.registerCombination(37, modifierControl));
    EXPECT_EQ(freeLockStates(keycodeT, altSuper), 4);
    EXPECT_EQ(freeLockStates(45, ControlMask), 0);

    OtherClient other;
    ASSERT_EQ(other.grab(keycodeT, altSuper), Success);
    EXPECT_FALSE(backend.registerCombination(evdevT, altSuperFlags));
    EXPECT_EQ(freeLockStates(45, ControlMask), 4);
    other.ungrab(keycodeT, altSuper);
}

TEST(X11HotKeyBackend, KeyCodesWithoutAKeyHereAreRefused) {
    X11HotKeyBackend backend;
    // No key, and codes X keycodes cannot carry.
    for (const std::uint32_t code : {0u, 248u, 0xFFFFu, 0x10014u}) {
        EXPECT_FALSE(backend.registerCombination(code, altSuperFlags)) << code;
    }
    EXPECT_TRUE(backend.registerCombination(evdevT, altSuperFlags));
}

}  // namespace
}  // namespace Corvanta

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    Corvanta::describeDesktop(display);
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(&argc, &argv)) {
        return 1;
    }
    const int status = RUN_ALL_TESTS();
    XCloseDisplay(display);
    return status;
}
