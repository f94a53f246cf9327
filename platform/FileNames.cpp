/*
 * Converts file-system path bytes to QString and back so every byte survives the round trip, and
 * answers stat questions about such paths. PathText decodes valid UTF-8 and maps each stray byte
 * into the U+DC00 escape range. PathBytes undoes both steps, and the text overloads check the
 * bytes that PathBytes gives.
 */
#include "platform/FileNames.h"

#include "platform/Utf8.h"

#include <sys/stat.h>

namespace platform {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

char32_t DecodeSequence(std::string_view bytes, size_t i, size_t n) {
    // Bytes are widened through unsigned char so that a lead byte such as 0xC3 is not
    // sign-extended into a huge value.
    const auto at = [&](size_t k) { return char32_t(static_cast<unsigned char>(bytes[i + k])); };
    switch (n) {
    case 1:
        return at(0);
    case 2:
        return ((at(0) & 0x1F) << 6) | (at(1) & 0x3F);
    case 3:
        return ((at(0) & 0x0F) << 12) | ((at(1) & 0x3F) << 6) | (at(2) & 0x3F);
    default:
        return ((at(0) & 0x07) << 18) | ((at(1) & 0x3F) << 12) | ((at(2) & 0x3F) << 6) | (at(3) & 0x3F);
    }
}

} // namespace

QString PathText(std::string_view bytes) {
    QString text;
    // A sequence of n bytes yields at most n UTF-16 units (four bytes give one surrogate pair), so
    // the byte count is an upper bound.
    text.reserve(qsizetype(bytes.size()));
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = Utf8SequenceLength(bytes, i);
        if (n == 0) {
            // A stray byte, such as a lone Latin-1 0xE9, becomes U+DCE9 here.
            text += QChar(char16_t(kEscapeBase + static_cast<unsigned char>(bytes[i])));
            ++i;
            continue;
        }
        const char32_t c = DecodeSequence(bytes, i, n);
        if (c >= 0x10000) {
            const char16_t pair[2] = {QChar::highSurrogate(c), QChar::lowSurrogate(c)};
            text.append(QStringView(pair, 2));
        } else {
            text += QChar(char16_t(c));
        }
        i += n;
    }
    return text;
}

std::string PathBytes(const QString& text) {
    std::string bytes;
    bytes.reserve(size_t(text.size()));
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text.at(i).unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            AppendUtf8(bytes, QChar::surrogateToUcs4(unit, text.at(i + 1).unicode()));
            ++i;
        } else if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF) {
            bytes += char(unit - kEscapeBase);
        } else if (QChar::isSurrogate(unit)) {
            AppendUtf8(bytes, 0xFFFD); // no byte stands behind it
        } else {
            AppendUtf8(bytes, unit);
        }
    }
    return bytes;
}

QUrl UrlOfPath(const std::string& path) {
    // Slashes stay literal and every other byte outside the unreserved set is percent-encoded, so
    // a raw 0xE9 becomes %E9 and a space becomes %20.
    return QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"));
}

std::string PathOfUrl(const QUrl& url) {
    if (!url.isLocalFile())
        return {};
    // The fully encoded path is pure ASCII, so toLatin1 loses nothing, and decoding the escapes
    // then restores the raw bytes.
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

bool IsUtf8Name(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = Utf8SequenceLength(bytes, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool IsFileAt(const QString& path) {
    return IsFileAt(PathBytes(path));
}

bool IsFileAt(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolderAt(const QString& path) {
    struct stat st {};
    return !path.isEmpty() && ::stat(PathBytes(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ExistsAt(const QString& path) {
    struct stat st {};
    // lstat does not follow the last link, so a dangling link still counts as existing.
    return !path.isEmpty() && ::lstat(PathBytes(path).c_str(), &st) == 0;
}

} // namespace platform
