#include "platform/render/OffscreenRenderer.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include <QBuffer>
#include <QImageWriter>
#include <QString>

#include "platform/render/GuiApplication.h"
#include "platform/scene/Scene.h"

namespace platform {

namespace {

void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

QImage OffscreenRenderer::render(const Scene& scene, double scale, std::string* error) {
    const Size size = scene.size();
    const double w = std::ceil(size.width * scale - 1e-9), h = std::ceil(size.height * scale - 1e-9);
    if (!(scale > 0) || !(w >= 1) || !(h >= 1) || !std::isfinite(w) || !std::isfinite(h) || w > 32767 || h > 32767) {
        setError(error, "cannot render a scene of " + std::to_string(size.width) + " x " +
                            std::to_string(size.height) + " points at scale " + std::to_string(scale));
        return {};
    }
    // Labels need fonts; without a GUI application they are left out and the rest still draws.
    ensureGuiApplication();
    QImage image(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        setError(error, "cannot allocate a " + std::to_string(int(w)) + " x " + std::to_string(int(h)) + " image");
        return {};
    }
    image.fill(Qt::transparent);
    renderer_.draw(scene, image, scale);
    return image;
}

bool OffscreenRenderer::savePng(const Scene& scene, const std::string& path, double scale, std::string* error) {
    const QImage image = render(scene, scale, error);
    if (image.isNull()) return false;
    return saveImagePng(image, path, error);
}

bool saveImagePng(const QImage& image, const std::string& path, std::string* error) {
    if (image.isNull()) {
        setError(error, "no image to write to " + path);
        return false;
    }
    // Encoded in memory first, then written by the name's own bytes (a QString would turn a name
    // that is not UTF-8 into another one) to a temporary file that is renamed into place only once
    // every byte is on disk: a full disk or a file size limit leaves no truncated PNG behind, and
    // an older file of that name stays as it was.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) {
        setError(error, "cannot encode the image: " + writer.errorString().toStdString());
        return false;
    }
    std::string temporary = path + ".swishy-tmp-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        setError(error, "cannot write " + path + ": cannot create a file beside it: " + std::strerror(errno));
        return false;
    }
    std::string failure;
    qsizetype done = 0;
    while (done < bytes.size() && failure.empty()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) failure = std::strerror(n < 0 ? errno : EIO);
        else done += n;
    }
    // The final flush and close report a full disk on file systems that allocate late.
    if (failure.empty() && ::fsync(fd) != 0 && errno != EINVAL) failure = std::strerror(errno);
    if (::close(fd) != 0 && failure.empty()) failure = std::strerror(errno);
    // The file's mode as any new file of the user's would have it, not mkstemp's 0600.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (failure.empty() && ::chmod(temporary.c_str(), 0666 & ~mask) != 0) failure = std::strerror(errno);
    if (failure.empty() && ::rename(temporary.c_str(), path.c_str()) != 0) failure = std::strerror(errno);
    if (!failure.empty()) {
        ::unlink(temporary.c_str());
        setError(error, "cannot write " + path + ": " + failure);
        return false;
    }
    return true;
}

}  // namespace platform
