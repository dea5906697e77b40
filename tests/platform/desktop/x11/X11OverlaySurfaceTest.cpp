// SPDX-License-Identifier: MIT
// The X11 overlay surface against a real X server with no compositor and no window manager: what
// the server holds after each request. Frames land in the window; without a compositor the
// bounding shape is exactly the drawn pixels and follows them frame by frame, and switching to
// translucent gives the whole window back; the input shape is the region as set, held until the
// window is mapped. Run by with-xvfb.sh.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/x11/X11OverlaySurface.h"

// Last: Xlib's macros clash with Qt's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

namespace {

using platform::PixelRect;
using platform::x11::X11OverlaySurface;

constexpr QRgb kOrange = 0xFFE07020;

Display* display() { return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display(); }

// The server's rectangles of one of the window's shapes.
std::vector<PixelRect> shapeOf(unsigned long window, int kind) {
    XSync(display(), False);
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(display(), window, kind, &count, &ordering);
    std::vector<PixelRect> out;
    for (int i = 0; i < count; ++i) out.push_back({rects[i].x, rects[i].y, rects[i].width, rects[i].height});
    if (rects) XFree(rects);
    return out;
}

PixelRect bounds(const std::vector<PixelRect>& rects) {
    PixelRect box;
    for (const PixelRect& r : rects) box = box.united(r);
    return box;
}

long area(const std::vector<PixelRect>& rects) {
    long sum = 0;
    for (const PixelRect& r : rects) sum += r.area();
    return sum;
}

// The window's pixel as the server holds it (32-bit ARGB).
unsigned long pixelAt(unsigned long window, int x, int y) {
    XSync(display(), False);
    XImage* image = XGetImage(display(), window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0xDEADBEEF;
    const unsigned long value = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return value;
}

class X11OverlaySurfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        surface = X11OverlaySurface::open(&why);
        ASSERT_TRUE(surface) << why;
        surface->onConfigure = [this] { ++configures; };
    }

    // Shows the surface and waits for the server to map and expose it.
    void showAndWait() {
        surface->place(frame);
        surface->show();
        QElapsedTimer waited;
        waited.start();
        while (!surface->isConfigured() && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        ASSERT_TRUE(surface->isConfigured()) << "the window was never exposed";
    }

    // A frame with an orange square at `square` and nothing elsewhere, drawn in `areas`.
    void present(const std::vector<PixelRect>& areas, PixelRect square) {
        surface->present(areas, [square](QImage& buffer, const PixelRect& a) {
            for (int y = a.y; y < a.y + a.height; ++y)
                for (int x = a.x; x < a.x + a.width; ++x) buffer.setPixel(x, y, square.contains(x, y) ? kOrange : 0);
        });
    }

    unsigned long window() const { return surface->nativeWindow(); }

    const PixelRect frame{0, 0, 320, 200};
    std::unique_ptr<X11OverlaySurface> surface;
    int configures = 0;
};

TEST_F(X11OverlaySurfaceTest, WithoutACompositorTheWindowShowsExactlyTheDrawnPixels) {
    showAndWait();
    ASSERT_TRUE(surface->isShaped()) << "a bare X server has no compositor";
    EXPECT_GE(configures, 1) << "the exposure asks for the whole frame";
    const PixelRect square{40, 30, 24, 16};
    present({{0, 0, frame.width, frame.height}}, square);
    EXPECT_EQ(bounds(shapeOf(window(), ShapeBounding)), square);
    EXPECT_EQ(area(shapeOf(window(), ShapeBounding)), square.area());
    EXPECT_EQ(pixelAt(window(), 50, 40) & 0xFFFFFF, kOrange & 0xFFFFFF);
    EXPECT_TRUE(surface->sharesFrameBuffer()) << "a local server shares the frame's memory";

    // Moved: only the old and new places are drawn again, and the shape follows.
    const PixelRect moved{200, 120, 24, 16};
    present({square, moved}, moved);
    EXPECT_EQ(bounds(shapeOf(window(), ShapeBounding)), moved);
    EXPECT_EQ(pixelAt(window(), 210, 125) & 0xFFFFFF, kOrange & 0xFFFFFF);

    // A compositor starts: the whole window shows again, translucent, and is drawn whole.
    const int before = configures;
    surface->setShaped(false);
    EXPECT_EQ(configures, before + 1);
    EXPECT_EQ(bounds(shapeOf(window(), ShapeBounding)), (PixelRect{0, 0, frame.width, frame.height}));
    present({{0, 0, frame.width, frame.height}}, moved);
    EXPECT_EQ(pixelAt(window(), 210, 125), kOrange);
    EXPECT_EQ(pixelAt(window(), 5, 5), 0u) << "clear pixels keep their alpha";
}

TEST_F(X11OverlaySurfaceTest, TheInputShapeIsTheRegionAsSetOnceTheWindowIsMapped) {
    const std::vector<PixelRect> region = {{10, 10, 40, 40}, {100, 50, 20, 20}};
    surface->setInputRegion(region);
    showAndWait();
    ASSERT_NE(surface->inputWindow(), window()) << "on an X server of its own the clicks go to a window apart";
    EXPECT_TRUE(shapeOf(window(), ShapeInput).empty()) << "the drawn window takes no clicks itself";
    const std::vector<PixelRect> input = shapeOf(surface->inputWindow(), ShapeInput);
    EXPECT_EQ(area(input), area(region));
    EXPECT_EQ(bounds(input), bounds(region));
    surface->setInputRegion({});
    EXPECT_TRUE(shapeOf(surface->inputWindow(), ShapeInput).empty()) << "no region: no clicks at all";
}

// The input window lies exactly over the drawn one and directly above it, and what the pointer
// does inside its shape reaches the surface as the surface's own events, at the same positions.
TEST_F(X11OverlaySurfaceTest, TheInputWindowCoversTheSurfaceAndHandsItsPointerEventsOn) {
    std::vector<platform::PointerEvent> events;
    surface->onPointer = [&events](const platform::PointerEvent& e) { events.push_back(e); };
    // They come on a connection of their own, read when it is readable (as the presenter does
    // between frames).
    ASSERT_GE(surface->fd(), 0);
    EXPECT_TRUE(surface->capabilities().eventsWaitForFrames);
    QSocketNotifier readable(surface->fd(), QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, [this] { surface->dispatch(); });
    surface->setInputRegion({{10, 10, 40, 40}});
    showAndWait();
    const Window catcher = surface->inputWindow();
    // Where the drawn window is on the screen, once the server has put it there.
    auto onScreen = [](Window w) {
        Window root = 0, child = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        XGetGeometry(display(), w, &root, &x, &y, &width, &height, &border, &depth);
        XTranslateCoordinates(display(), w, root, 0, 0, &x, &y, &child);
        return PixelRect{x, y, int(width), int(height)};
    };
    // Moved on the server (as a window manager would): the input window follows.
    const PixelRect placed{30, 20, frame.width, frame.height};
    XMoveWindow(display(), window(), placed.x, placed.y);
    XSync(display(), False);
    QElapsedTimer waited;
    waited.start();
    while (onScreen(catcher) != placed && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(onScreen(catcher), placed);

    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(XQueryTree(display(), DefaultRootWindow(display()), &root, &parent, &children, &count));
    std::vector<Window> stack(children, children + count);
    XFree(children);
    const auto at = [&stack](Window w) { return std::find(stack.begin(), stack.end(), w) - stack.begin(); };
    EXPECT_EQ(at(catcher), at(window()) + 1) << "directly above the drawn window";

    using Kind = platform::PointerEvent::Kind;
    // Waits for an event of `kind` after the first `from`; its index, or -1.
    auto waitFor = [&events](Kind kind, std::size_t from) -> long {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            for (std::size_t i = from; i < events.size(); ++i)
                if (events[i].kind == kind) return long(i);
            if (waited.elapsed() > 5000) return -1;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
    };
    auto warp = [&placed](int x, int y) {
        XWarpPointer(display(), 0, DefaultRootWindow(display()), 0, 0, 0, 0, placed.x + x, placed.y + y);
        XSync(display(), False);
    };
    warp(25, 30);
    const long entered = waitFor(Kind::Enter, 0);
    ASSERT_EQ(entered, 0) << "nothing reached the surface from inside its input region";
    EXPECT_EQ(events[0].x, 25);
    EXPECT_EQ(events[0].y, 30);

    // Outside the region the pointer leaves; a motion out there is not heard, and the next event
    // after the leave is the entry when it comes back.
    warp(200, 150);
    const long left = waitFor(Kind::Leave, 1);
    ASSERT_GT(left, 0);
    warp(210, 160);
    warp(20, 20);
    const long back = waitFor(Kind::Enter, std::size_t(left) + 1);
    EXPECT_EQ(back, left + 1) << "a motion outside the region reached the surface";
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "needs Qt on an X11 display (run through with-xvfb.sh)\n");
        return 77;
    }
    return RUN_ALL_TESTS();
}
