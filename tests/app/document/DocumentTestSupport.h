/*
 * Supplies helpers for the document tests: a prompt script that answers and records the document's
 * questions, whole-file byte reading and writing, patterned JPEG creation with an optional COM
 * comment, extraction of a JPEG's scan data, and POSIX permission reads and writes. Prompts
 * installs its handler in its constructor and clears it in its destructor, so the script answers
 * prompts exactly for that object's lifetime.
 */
#pragma once

#include "annotation/JpegSectionFile.h"
#include "app/widgets/DialogResults.h"
#include "app/document/DocumentPrompts.h"
#include "platform/Image.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QList>
#include <QString>

#include <sys/stat.h>

namespace doctest {

// Answers the document's questions from a script and keeps what was asked.
struct Prompts {
    QList<int> answers;
    QList<PromptRequest> seen;
    Prompts() {
        SetPromptHandler([this](const PromptRequest& r) {
            seen << r;
            // Answers are used front first; once the script runs out, every further prompt gets
            // IDCANCEL.
            return answers.isEmpty() ? int(IDCANCEL) : answers.takeFirst();
        });
    }
    explicit Prompts(QList<int> script) : Prompts() { answers = std::move(script); }
    ~Prompts() { SetPromptHandler({}); }
    QStringList Texts() const {
        QStringList texts;
        for (const PromptRequest& r : seen)
            texts << r.text;
        return texts;
    }
};

inline QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A small picture with a pattern, so re-encoding changes its bytes; comment goes into a COM segment.
inline bool MakeJpeg(const QString& path, int width, int height, const QByteArray& comment = {}) {
    QImage pixels(width, height, QImage::Format_RGB32);
    // Each channel wraps at 256, so the pattern repeats; for example pixel (40, 10) gets red 280 &
    // 255 = 24, green 50 and blue 150.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.setPixel(x, y, qRgb((x * 7) & 255, (y * 5) & 255, ((x + y) * 3) & 255));
    std::string bytes;
    if (!platform::Image(pixels).EncodeJpeg(bytes, 90))
        return false;
    if (!comment.isEmpty()) {
        JpegSectionFile sections;
        if (!sections.ReadSections(bytes, JpegReadMetadata | JpegReadImage))
            return false;
        // The segment length is big-endian and counts its own two bytes: a 5-byte comment gives
        // length 7, stored as 0x00, 0x07.
        const size_t length = size_t(comment.size()) + 2;
        std::vector<std::uint8_t> data{std::uint8_t(length >> 8), std::uint8_t(length & 0xFF)};
        data.insert(data.end(), comment.begin(), comment.end());
        if (!sections.CreateSection(JpegMarkerCOM, std::move(data)) || !sections.WriteToBuffer(bytes))
            return false;
    }
    return WriteBytes(path, QByteArray(bytes.data(), qsizetype(bytes.size())));
}

// Everything from the start-of-scan marker to the end of the file.
inline QByteArray ScanData(const QByteArray& jpeg) {
    qsizetype pos = 2;
    while (pos + 4 <= jpeg.size()) {
        if (uchar(jpeg[pos]) != 0xFF)
            return {};
        const uchar marker = uchar(jpeg[pos + 1]);
        if (marker == 0xDA)
            return jpeg.mid(pos);
        // Each segment's length includes its two length bytes but not the marker, so a segment of
        // length 16 moves pos 18 bytes on.
        pos += 2 + ((uchar(jpeg[pos + 2]) << 8) | uchar(jpeg[pos + 3]));
    }
    return {};
}

inline unsigned ModeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0;
}

inline bool SetMode(const QString& path, unsigned mode) {
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

} // namespace doctest
