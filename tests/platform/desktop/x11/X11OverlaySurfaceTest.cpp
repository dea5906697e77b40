// SPDX-License-Identifier: MIT
// The X11 overlay surface against a real X server with no compositor and no window manager: what
// the server holds after each request. Frames land in the window; without a compositor the
// bounding shape is exactly the drawn pixels and follows them frame by frame, and switching to
// translucent gives the whole window back; the input shape is the region as set, held until the
// window is mapped. Run by with-xvfb.sh.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>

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
    const std::vector<PixelRect> input = shapeOf(window(), ShapeInput);
    EXPECT_EQ(area(input), area(region));
    EXPECT_EQ(bounds(input), bounds(region));
    surface->setInputRegion({});
    EXPECT_TRUE(shapeOf(window(), ShapeInput).empty()) << "no region: no clicks at all";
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
