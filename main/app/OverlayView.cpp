#include "main/app/OverlayView.h"

#include <unistd.h>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "main/app/OverlayGeometry.h"
#include "platform/scene/Node.h"
#include "platform/scene/Scene.h"

namespace swishy {

namespace {

double clockSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// With SWISHY_TRACE_STARTUP set, one line on stderr when the first frame has been painted: the
// time since the process started (from its start time in /proc, in clock ticks since boot) and
// the monotonic clock's reading, for tools that noted the clock when they started it.
void traceFirstPaint() {
    static bool traced = false;
    if (traced) return;
    traced = true;
    if (!std::getenv("SWISHY_TRACE_STARTUP")) return;
    const double monotonic = clockSeconds(CLOCK_MONOTONIC);
    double sinceStart = -1;
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Field 22, counted after the command name's closing parenthesis (field 2 may hold spaces).
    if (const auto close = text.rfind(')'); close != std::string::npos) {
        const char* p = text.c_str() + close + 2;
        for (int field = 3; field < 22 && *p; ++field) {
            while (*p && *p != ' ') ++p;
            if (*p) ++p;
        }
        const double started = std::strtod(p, nullptr) / double(sysconf(_SC_CLK_TCK));
        sinceStart = clockSeconds(CLOCK_BOOTTIME) - started;
    }
    std::fprintf(stderr, "swishy: first frame painted %.0f ms after start (monotonic %.6f s)\n", sinceStart * 1000,
                 monotonic);
    std::fflush(stderr);
}

}  // namespace

OverlayView::OverlayView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);  // every pixel asked for is cleared and drawn: no background
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(false);
    ticker_.onTick = [this](double t) { frame(t); };
}

OverlayView::~OverlayView() { ticker_.stop(); }

void OverlayView::startFrames() {
    if (!isPaused()) ticker_.start();
}

void OverlayView::stopFrames() { ticker_.stop(); }

void OverlayView::pausedChanged(bool paused) {
    if (paused)
        ticker_.stop();
    else
        ticker_.start();
}

platform::Point OverlayView::scenePoint(const QPointF& local) const {
    return scenePointOfLocal(local.x(), local.y(), scene() ? scene()->size().height : double(height()));
}

QRect OverlayView::localRect(const platform::Rect& r) const {
    const platform::Size size = scene() ? scene()->size() : platform::Size{double(width()), double(height())};
    return platform::toDeviceRect(r, size);
}

void OverlayView::invalidateAll() {
    dirty_.reset();
    update();
}

void OverlayView::render() {
    if (const platform::Scene* s = scene()) {
        QRegion region;
        for (const platform::Rect& r : dirty_.update(*s)) region += localRect(r);
        region &= rect();
        // Painted now, inside the frame: an update() would post a request and paint on the
        // next turn of the event loop, one more wakeup per frame.
        if (!region.isEmpty() && !(putFrame && isVisible() && putAreas(*s, sceneAreas(region, *s))))
            repaint(region);
    }
    if (afterFrame) afterFrame();
}

std::vector<platform::Rect> OverlayView::sceneAreas(const QRegion& region, const platform::Scene& scene) {
    // Qt keeps a region in bands; each connected area is drawn once.
    std::vector<platform::Rect> areas;
    for (const QRect& r : region) areas.push_back(platform::toSceneRect(r, scene.size()));
    return platform::mergeTouching(std::move(areas));
}

bool OverlayView::putAreas(const platform::Scene& scene, const std::vector<platform::Rect>& areas) {
    const double dpr = devicePixelRatioF();
    painter_.beginFrame();
    for (const platform::Rect& area : areas) {
        if (platform::toDeviceRect(area, scene.size(), dpr).isEmpty()) continue;
        QPoint origin;
        const QImage* pixels = painter_.drawArea(scene, area, dpr, origin);
        if (!pixels || !putFrame(*pixels, origin)) return false;
    }
    return true;
}

void OverlayView::paintEvent(QPaintEvent* event) {
    const platform::Scene* s = scene();
    if (!s) {
        painter_.beginFrame();
        platform::FramePainter::clear(*this, event->rect());
        if (afterPaint) afterPaint(event->region());
        return;
    }
    // Qt's X11 backing store clears a window with alpha where it is about to paint: a second
    // clear fill costs a pass over the area, for a tall one on helper threads.
    const QWindow* handle = window()->windowHandle();
    const bool clearedByQt =
        QGuiApplication::platformName() == QLatin1String("xcb") && handle && handle->format().hasAlpha();
    painter_.paint(*this, *s, sceneAreas(event->region(), *s), !clearedByQt);
    if (afterPaint) afterPaint(event->region());
    traceFirstPaint();
}

void OverlayView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    invalidateAll();
}

void OverlayView::mousePressEvent(QMouseEvent* event) {
    platform::Scene* s = scene();
    if (!s) return;
    const platform::Point p = scenePoint(event->position());
    switch (event->button()) {
    case Qt::LeftButton: s->mouseDown(p); break;
    case Qt::RightButton: s->rightMouseDown(p); break;
    default: s->otherMouseDown(p); break;
    }
    event->accept();
}

void OverlayView::mouseMoveEvent(QMouseEvent* event) {
    platform::Scene* s = scene();
    if (s && (event->buttons() & Qt::LeftButton)) s->mouseDragged(scenePoint(event->position()));
    event->accept();
}

void OverlayView::mouseReleaseEvent(QMouseEvent* event) {
    platform::Scene* s = scene();
    if (s && event->button() == Qt::LeftButton) s->mouseUp(scenePoint(event->position()));
    event->accept();
}

}  // namespace swishy
