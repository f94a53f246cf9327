#include "platform/Image.h"

#include "platform/AtomicFile.h"

#include <QBuffer>
#include <QThread>
#include <QTransform>

#include <algorithm>
#include <atomic>
#include <limits>

namespace platform {
namespace {

bool LooksLikeJpeg(std::string_view bytes) {
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xD8;
}

} // namespace

namespace {
std::atomic<std::uint64_t> g_decodeCount{0};

// Qt takes the first thread that makes a QObject for the program's main thread, and its image
// plugins, made by whichever thread first reads a picture, move to that thread. Without a
// QCoreApplication a picture first encoded on a worker would make the worker Qt's main thread: the
// plugins would keep that thread's data, which goes with the thread, and their teardown at exit
// would read it freed. Asking once as the program loads, on its main thread, keeps the plugins with
// the one thread that outlives them.
[[maybe_unused]] const bool g_mainThreadNamed = QThread::currentThread() != nullptr;
} // namespace

std::uint64_t Image::DecodeCount() {
    return g_decodeCount.load(std::memory_order_relaxed);
}

void Image::CountDecode() {
    g_decodeCount.fetch_add(1, std::memory_order_relaxed);
}

QSize FitIntoBox(int width, int height, int boxWidth, int boxHeight) {
    if (width <= 0 || height <= 0 || boxWidth <= 0 || boxHeight <= 0)
        return {};
    // The single-precision scale is part of the cache format: other readers expect 127 where the
    // rounding of the scale falls just short of the box.
    const float scaleW = static_cast<float>(boxWidth) / static_cast<float>(width);
    const float scaleH = static_cast<float>(boxHeight) / static_cast<float>(height);
    const float scale = std::min(scaleW, scaleH);
    const int w = static_cast<int>(static_cast<double>(width) * static_cast<double>(scale));
    const int h = static_cast<int>(static_cast<double>(height) * static_cast<double>(scale));
    return {std::max(w, 1), std::max(h, 1)};
}

Image::Image(QImage pixels) : m_pixels(std::move(pixels)) {}

Image::Image(int width, int height, QColor fill)
    : m_pixels(width, height, QImage::Format_ARGB32_Premultiplied) {
    m_pixels.fill(fill);
}

bool Image::Fail(ImageError error) const {
    m_error = error;
    return false;
}

bool Image::LoadJpeg(const std::string& path, const JpegDecodeHint& hint) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
        return Fail(ImageError::OpenFailed);
    return LoadJpegData(bytes, hint);
}

bool Image::Load(const std::string& path) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
        return Fail(ImageError::OpenFailed);
    return LoadData(bytes);
}

bool Image::LoadData(std::string_view bytes) {
    if (LooksLikeJpeg(bytes))
        return LoadJpegData(bytes);
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return Fail(ImageError::TooLarge);
    QImage decoded;
    CountDecode();
    try {
        if (!decoded.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                                  static_cast<int>(bytes.size())))
            return Fail(ImageError::Corrupt);
    } catch (...) {
        return Fail(ImageError::TooLarge);
    }
    m_pixels = std::move(decoded);
    m_sourceSize = m_pixels.size();
    m_iccProfile.reset();
    m_chromaSampling = QSize(2, 2);
    m_error = ImageError::None;
    return true;
}

bool Image::EncodeWithQt(std::string& bytes, const char* format) const {
    if (IsNull())
        return Fail(ImageError::WriteFailed);
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    if (!m_pixels.save(&buffer, format))
        return Fail(ImageError::WriteFailed);
    bytes.assign(encoded.constData(), static_cast<std::size_t>(encoded.size()));
    m_error = ImageError::None;
    return true;
}

bool Image::EncodePng(std::string& bytes) const {
    return EncodeWithQt(bytes, "PNG");
}

bool Image::EncodeBmp(std::string& bytes) const {
    return EncodeWithQt(bytes, "BMP");
}

bool Image::SaveBytes(const std::string& path, const std::string& bytes) const {
    if (!WriteFileAtomically(path, bytes))
        return Fail(ImageError::WriteFailed);
    return true;
}

bool Image::SavePng(const std::string& path) const {
    std::string bytes;
    return EncodePng(bytes) && SaveBytes(path, bytes);
}

bool Image::SaveBmp(const std::string& path) const {
    std::string bytes;
    return EncodeBmp(bytes) && SaveBytes(path, bytes);
}

const std::string& Image::IccProfile() const {
    static const std::string none;
    return m_iccProfile ? *m_iccProfile : none;
}

void Image::SetIccProfile(std::string profile) {
    m_iccProfile = profile.empty() ? nullptr : std::make_shared<const std::string>(std::move(profile));
}

Image Image::WithTraitsOf(QImage pixels) const {
    Image image(std::move(pixels));
    image.m_iccProfile = m_iccProfile;
    image.m_chromaSampling = m_chromaSampling;
    return image;
}

Image Image::Scaled(int width, int height) const {
    if (IsNull() || width <= 0 || height <= 0)
        return {};
    if (width == Width() && height == Height())
        return *this;
    return WithTraitsOf(ResampleBicubic(m_pixels, width, height));
}

Image Image::FittedInto(int boxWidth, int boxHeight) const {
    if (IsNull())
        return {};
    return Scaled(FitIntoBox(Width(), Height(), boxWidth, boxHeight));
}

Image Image::Rotated(int quarterTurns) const {
    if (IsNull())
        return {};
    const int turns = ((quarterTurns % 4) + 4) % 4;
    if (turns == 0)
        return *this;
    // Qt turns exact multiples of 90 degrees by moving pixels, without resampling.
    Image turned = WithTraitsOf(m_pixels.transformed(QTransform().rotate(90.0 * turns)));
    if (turns % 2 != 0)
        turned.m_chromaSampling.transpose();
    return turned;
}

Image Image::Cropped(const QRect& rect) const {
    const QRect inside = rect.intersected(m_pixels.rect());
    if (IsNull() || inside.isEmpty())
        return {};
    return WithTraitsOf(m_pixels.copy(inside));
}

} // namespace platform
