/*
 * Reads a JPEG from a file or from memory through a jpegio byte source, walking segments up to SOS
 * and filling the ExifInfo record. Scan keeps the segments it stores in m_sections. APP1 Exif
 * bodies are decoded in place there, so ThumbnailPointer can point into them, and Scan drops that
 * pointer before releasing them on the next read. The frame header gives size and colour, and the
 * first COM segment gives Comments. ReadExifBlock walks the TIFF directories through ReadDirectory
 * and ReadEntry, checking every offset against the block. Failures return false with text in
 * LastError, which Record also fills for messages that do not stop the read.
 */
#include "annotation/ExifReader.h"

#include "annotation/JpegByteSource.h"
#include "annotation/JpegSectionFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace {

// Capacity of ExifInfo::Comments, terminator included; used to bound both the COM copy and the
// UserComment copy.
constexpr std::size_t kCommentSize = sizeof(ExifInfo::Comments);
// Enough for IFD0, IFD1, the EXIF and interoperability directories of any real camera.
constexpr int kMaxDirectories = 32;
// Bounds how deeply subdirectory and next links nest, separately from kMaxDirectories, which
// bounds how many directories are read in total.
constexpr int kMaxDepth = 8;

// Byte sizes of the TIFF 6.0 field types 0 to 12.
constexpr std::size_t kFormatSize[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

enum Format { FmtString = 2, FmtUndefined = 7 };

enum Tag : unsigned {
    TagMake = 0x010F,
    TagModel = 0x0110,
    TagOrientation = 0x0112,
    TagXResolution = 0x011A,
    TagYResolution = 0x011B,
    TagResolutionUnit = 0x0128,
    TagThumbnailOffset = 0x0201,
    TagThumbnailLength = 0x0202,
    TagExposureTime = 0x829A,
    TagFNumber = 0x829D,
    TagExifOffset = 0x8769,
    TagExposureProgram = 0x8822,
    TagIsoSpeed = 0x8827,
    TagExifVersion = 0x9000,
    TagDateTimeOriginal = 0x9003,
    TagCompressedBpp = 0x9102,
    TagShutterSpeed = 0x9201,
    TagAperture = 0x9202,
    TagBrightness = 0x9203,
    TagExposureBias = 0x9204,
    TagMaxAperture = 0x9205,
    TagSubjectDistance = 0x9206,
    TagMeteringMode = 0x9207,
    TagLightSource = 0x9208,
    TagFlash = 0x9209,
    TagFocalLength = 0x920A,
    TagUserComment = 0x9286,
    TagPixelXDimension = 0xA002,
    TagPixelYDimension = 0xA003,
    TagInteropOffset = 0xA005,
    TagFocalPlaneXRes = 0xA20E,
    TagFocalPlaneYRes = 0xA20F,
    TagFocalPlaneUnit = 0xA210,
};

// SOF markers are 0xC0 to 0xCF minus DHT (0xC4), JPG (0xC8) and DAC (0xCC); e.g. 0xC2 counts as a
// frame, 0xC4 does not.
bool IsFrameMarker(int m) {
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// Truncates toward zero, clamped to the int32 range (NaN gives 0).
std::int32_t ToInt(double v) {
    // Example: 3e10 clamps to 2147483647, -1.7 truncates to -1; clamping first keeps the cast
    // defined.
    if (std::isnan(v))
        return 0;
    v = std::clamp(v, double(std::numeric_limits<std::int32_t>::min()),
                   double(std::numeric_limits<std::int32_t>::max()));
    return static_cast<std::int32_t>(v);
}

// NaN and infinity pass through unchanged; finite values beyond float's range clamp, e.g. 1e300
// becomes the largest float.
float ToFloat(double v) {
    if (std::isnan(v) || std::isinf(v))
        return static_cast<float>(v);
    return static_cast<float>(std::clamp(v, double(std::numeric_limits<float>::lowest()),
                                         double(std::numeric_limits<float>::max())));
}

// Copies at most maxChars bytes, stopping at a zero byte; dest stays terminated.
void CopyText(char* dest, std::size_t maxChars, const std::uint8_t* value, std::size_t byteCount) {
    // dest must hold maxChars + 1 bytes; each caller passes sizeof field - 1, so e.g. Version gets
    // at most 4 characters and a terminator.
    const std::size_t limit = std::min(maxChars, byteCount);
    std::size_t n = 0;
    while (n < limit && value[n] != 0) {
        dest[n] = static_cast<char>(value[n]);
        ++n;
    }
    dest[n] = '\0';
}

// Inches per unit of a TIFF resolution unit; false leaves the field as it is.
bool UnitInInches(std::int32_t unit, float& inches) {
    // Unit codes 1 (none) and 2 (inch) both count as one inch, then 3 centimetre, 4 millimetre and
    // 5 micrometre; any other code leaves the target untouched.
    switch (unit) {
    case 1:
    case 2:
        inches = 1.0f;
        return true;
    case 3:
        inches = 0.3937007874f;
        return true;
    case 4:
        inches = 0.03937007874f;
        return true;
    case 5:
        inches = 0.00003937007874f;
        return true;
    default:
        return false;
    }
}

} // namespace

ExifReader::ExifReader(ExifInfo* record) : info(record) {
    LastError[0] = '\0';
    if (info == nullptr) {
        m_owned = std::make_unique<ExifInfo>();
        // The record must start zeroed before the reader fills it, as ExifInfo requires.
        std::memset(m_owned.get(), 0, sizeof(ExifInfo));
        info = m_owned.get();
    }
}

ExifReader::~ExifReader() = default;

bool ExifReader::Record(const char* text) {
    // Truncates to LastError's 256 bytes and returns false, so a caller can write return
    // Record(...) to fail with a message.
    std::snprintf(LastError, sizeof LastError, "%s", text);
    return false;
}

unsigned ExifReader::Get16(const std::uint8_t* p) const {
    // MotorolaOrder means big-endian: bytes 0x12 0x34 read 0x1234 in Motorola order and 0x3412 in
    // Intel order.
    return MotorolaOrder ? (unsigned{p[0]} << 8) | p[1] : (unsigned{p[1]} << 8) | p[0];
}

std::uint32_t ExifReader::Get32(const std::uint8_t* p) const {
    if (MotorolaOrder)
        return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
    return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

// Gives every numeric TIFF type as a double. Formats 0, 2 (text) and 7 (undefined) give 0.0.
// Example: a rational 1/250 gives 0.004, and a zero denominator gives 0 instead of dividing.
double ExifReader::ConvertValue(const std::uint8_t* p, int format) const {
    switch (format) {
    case 1:
        return p[0];
    case 3:
        return Get16(p);
    case 4:
        return Get32(p);
    case 5:
    case 10: {
        const auto num = static_cast<std::int32_t>(Get32(p));
        const auto den = static_cast<std::int32_t>(Get32(p + 4));
        return den == 0 ? 0.0 : double(num) / double(den);
    }
    case 6:
        return static_cast<std::int8_t>(p[0]);
    case 8:
        return static_cast<std::int16_t>(Get16(p));
    case 9:
        return static_cast<std::int32_t>(Get32(p));
    case 11: {
        float f;
        std::memcpy(&f, p, sizeof f);
        return f;
    }
    case 12: {
        double d;
        std::memcpy(&d, p, sizeof d);
        return d;
    }
    default:
        return 0.0;
    }
}

bool ExifReader::ReadJpegFile(std::FILE* file) {
    if (file == nullptr)
        return Record("can't open file");
    jpegio::FileSource source(file);
    return Scan(source);
}

bool ExifReader::ReadJpegBytes(const std::uint8_t* bytes, std::size_t size) {
    jpegio::MemorySource source(bytes, size);
    return Scan(source);
}

bool ExifReader::Scan(jpegio::ByteSource& source) {
    // The thumbnail pointer refers into a stored segment that clear() releases, so it is dropped
    // first when there are segments from an earlier read.
    if (info->ThumbnailPointer != nullptr && !m_sections.empty()) {
        info->ThumbnailPointer = nullptr;
        info->ThumbnailLength = 0;
    }
    m_sections.clear();
    // Only these flags and the thumbnail are reset; other info fields keep earlier values unless
    // this picture sets them.
    m_haveComment = m_haveUserComment = m_haveValidExif = false;
    // The data must begin with 0xFF and the SOI marker; otherwise false is returned without a
    // message.
    if (source.Get() != 0xFF || source.Get() != JpegMarkerSOI)
        return false;
    // Bounded by JpegMaxSections; reaching it without SOS ends in the error below.
    while (m_sections.size() < static_cast<std::size_t>(JpegMaxSections)) {
        int marker = -1;
        std::vector<std::uint8_t> segment;
        // Each failure that ReadSegment reports ends the scan with its own message.
        switch (jpegio::ReadSegment(source, marker, segment)) {
        case jpegio::SegmentRead::Ok:
            break;
        case jpegio::SegmentRead::TooMuchPadding:
            return Record("too many padding unsigned chars");
        case jpegio::SegmentRead::InvalidMarker:
            return Record("invalid marker");
        case jpegio::SegmentRead::NoMemory:
            return Record("Could not allocate memory");
        case jpegio::SegmentRead::Truncated:
            return Record("Premature end of file?");
        }
        const std::size_t length = segment.size();

        if (IsFrameMarker(marker)) {
            ReadFrameHeader(segment, marker);
        } else if (marker == JpegMarkerEOI) {
            return Record("No image in jpeg!");
        } else if (marker == JpegMarkerSOS) {
            // Only the SOS header is stored and true returned; the compressed image data after it
            // is not read.
            m_sections.push_back(std::move(segment));
            return true;
        } else if (marker == JpegMarkerAPP0) {
            // APP0 segments are neither decoded nor stored.
            continue;
        } else if (marker == JpegMarkerAPP1) {
            // The segment holds its two length bytes first, so the identifier sits at offset 2;
            // APP1 segments that are not Exif are dropped.
            if (length < 6 || std::memcmp(segment.data() + 2, "Exif", 4) != 0)
                continue;
            // Stored before decoding so that ThumbnailPointer points into m_sections' copy, which
            // lives until the next Scan.
            m_sections.push_back(std::move(segment));
            ReadExifSegment(m_sections.back());
            continue;
        } else if (marker == JpegMarkerCOM) {
            // Later COM segments are dropped entirely, so only the first one is decoded and kept.
            if (m_haveComment)
                continue;
            ReadComment(segment);
        }
        m_sections.push_back(std::move(segment));
    }
    return Record("Too many sections in jpg file");
}

void ExifReader::ReadFrameHeader(const std::vector<std::uint8_t>& segment, int marker) {
    info->Process = marker;
    // Body bytes 1 to 5: height, width, component count.
    if (segment.size() < 8)
        return;
    const std::uint8_t* body = segment.data() + 2;
    // Example: height bytes 0x02 0x58 give 600.
    info->Height = (body[1] << 8) | body[2];
    info->Width = (body[3] << 8) | body[4];
    // Three components are taken as colour; one, as in greyscale, gives 0.
    info->IsColor = body[5] == 3 ? 1 : 0;
}

// The first COM segment is the picture's comment wherever it stands; it also replaces a UserComment
// read before it.
void ExifReader::ReadComment(const std::vector<std::uint8_t>& segment) {
    m_haveComment = true;
    // The text starts after the two length bytes, so Comments gets at most kCommentSize - 2
    // characters; other control bytes become '?'.
    const std::size_t end = std::min(segment.size(), kCommentSize);
    std::size_t n = 0;
    for (std::size_t i = 2; i < end; ++i) {
        const std::uint8_t c = segment[i];
        const bool keep = c >= 0x20 || c == '\t' || c == '\n' || c == '\r';
        info->Comments[n++] = keep ? static_cast<char>(c) : '?';
    }
    info->Comments[n] = '\0';
}

void ExifReader::ReadExifSegment(const std::vector<std::uint8_t>& segment) {
    if (!m_haveValidExif) {
        // The first Exif block decides IsExif: false when it fails to decode.
        m_haveValidExif = ReadExifBlock(segment.data() + 2, segment.size());
        info->IsExif = m_haveValidExif;
        return;
    }
    // A later block that does not decode (a damaged copy, another program's data behind "Exif")
    // leaves what the good one gave.
    const ExifInfo kept = *info;
    // These results live in the reader, not in info, so they are saved separately from the copy of
    // the record.
    const std::int32_t width = ExifImageWidth;
    const std::int32_t pixelX = PixelXDimension;
    const std::int32_t pixelY = PixelYDimension;
    const bool motorola = MotorolaOrder;
    const bool userComment = m_haveUserComment;
    if (!ReadExifBlock(segment.data() + 2, segment.size())) {
        *info = kept;
        ExifImageWidth = width;
        PixelXDimension = pixelX;
        PixelYDimension = pixelY;
        MotorolaOrder = motorola;
        m_haveUserComment = userComment;
    }
    info->IsExif = true;
}

bool ExifReader::ReadExifBlock(const std::uint8_t* body, std::size_t segmentLength) {
    // segmentLength counts the two length bytes and "Exif\0\0" takes six more, so the TIFF data is
    // segmentLength - 8 bytes; e.g. 1000 gives 992.
    if (body == nullptr || segmentLength < 8 || std::memcmp(body, "Exif\0\0", 6) != 0)
        return Record("Incorrect Exif header");
    // The comment is not the block's: a COM segment's text stays, before the block or after it.
    info->FlashUsed = 0;
    ExifImageWidth = 0;
    PixelXDimension = PixelYDimension = 0;
    m_directoriesRead = 0;
    const std::uint8_t* tiff = body + 6;
    const std::size_t tiffLength = segmentLength - 8;
    if (tiffLength < 8)
        return Record("Invalid Exif alignment marker.");
    // II means little-endian (Intel), MM big-endian (Motorola); every later Get16 and Get32 reads
    // in that order.
    if (tiff[0] == 'I' && tiff[1] == 'I')
        MotorolaOrder = false;
    else if (tiff[0] == 'M' && tiff[1] == 'M')
        MotorolaOrder = true;
    else
        return Record("Invalid Exif alignment marker.");
    if (Get16(tiff + 2) != 42)
        return Record("Invalid Exif start (1)");
    const std::uint32_t first = Get32(tiff + 4);
    // The 8-byte TIFF header comes first, so the first directory must start at 8; up to 16 is
    // allowed.
    if (first < 8 || first > 16)
        return Record("Suspicious offset of first IFD value");
    if (!ReadDirectory(first, tiff, tiffLength, 0))
        return false;
    if (info->FocalplaneXRes != 0)
        info->CCDWidth = ToFloat(double(ExifImageWidth) * info->FocalplaneUnits / info->FocalplaneXRes);
    return true;
}

bool ExifReader::ReadDirectory(std::size_t dirStart, const std::uint8_t* tiff, std::size_t tiffLength,
                               int depth) {
    // Links may point back at a directory already read; a bound on depth and count ends any cycle.
    if (depth > kMaxDepth || ++m_directoriesRead > kMaxDirectories)
        return Record("Too many linked directories");
    // Writing the check as a subtraction after dirStart <= tiffLength keeps it from wrapping.
    if (dirStart > tiffLength || tiffLength - dirStart < 2)
        return Record("Illegally sized directory");
    const std::size_t entries = Get16(tiff + dirStart);
    // Each entry is 12 bytes after the 2-byte count; e.g. 10 entries at offset 8 end at 8 + 2 +
    // 120 = 130.
    const std::size_t entriesEnd = dirStart + 2 + 12 * entries;
    if (entriesEnd > tiffLength)
        return Record("Illegally sized directory");

    std::uint32_t thumbOffset = 0;
    std::uint32_t thumbLength = 0;
    for (std::size_t i = 0; i < entries; ++i) {
        const std::uint8_t* entry = tiff + dirStart + 2 + 12 * i;
        const unsigned tag = Get16(entry);
        const unsigned format = Get16(entry + 2);
        if (format > 12)
            return Record("Illegal format code in EXIF dir");
        // 64-bit so a count up to 2^32 - 1 times an 8-byte type cannot wrap; e.g. three LONGs make
        // 12 bytes and so lie at an offset.
        const std::uint64_t byteCount = std::uint64_t{Get32(entry + 4)} * kFormatSize[format];
        const std::uint8_t* value = entry + 8;
        if (byteCount > 4) {
            const std::uint64_t offset = Get32(entry + 8);
            // Comparing with tiffLength - byteCount only after byteCount <= tiffLength keeps the
            // bound from wrapping.
            if (byteCount > tiffLength || offset > tiffLength - byteCount)
                return Record("Illegal pointer offset value in EXIF.");
            value = tiff + offset;
        }
        ReadEntry(entry, value, static_cast<std::size_t>(byteCount), static_cast<int>(format), thumbOffset,
                  thumbLength);
        if (tag == TagExifOffset || tag == TagInteropOffset) {
            const std::uint32_t target = Get32(entry + 8);
            if (target >= tiffLength)
                return Record("Illegal subdirectory link");
            // The result is not checked: a failing subdirectory leaves its message in LastError
            // while this directory goes on.
            ReadDirectory(target, tiff, tiffLength, depth + 1);
        }
    }
    // The next-directory link needs four bytes after the entries; with fewer, the chain ends here.
    if (tiffLength - entriesEnd >= 4) {
        const std::uint32_t next = Get32(tiff + entriesEnd);
        if (next != 0) {
            if (next >= tiffLength)
                return Record("Illegal subdirectory link");
            ReadDirectory(next, tiff, tiffLength, depth + 1);
        }
    }
    // Both tags must occur in this same directory, since the two counters are local, and the data
    // must lie inside the TIFF block.
    if (thumbOffset != 0 && thumbLength != 0 && std::uint64_t{thumbOffset} + thumbLength <= tiffLength) {
        info->ThumbnailPointer = tiff + thumbOffset;
        info->ThumbnailLength = thumbLength;
    }
    return true;
}

void ExifReader::ReadEntry(const std::uint8_t* entry, const std::uint8_t* value, std::size_t byteCount,
                           int format, std::uint32_t& thumbOffset, std::uint32_t& thumbLength) {
    const unsigned tag = Get16(entry);
    // Values too short for their type (a zero count) read as 0 rather than past the entry.
    const double number = byteCount >= kFormatSize[format] ? ConvertValue(value, format) : 0.0;
    const std::int32_t integer = ToInt(number);
    switch (tag) {
    case TagMake:
        CopyText(info->CameraMake, sizeof info->CameraMake - 1, value, byteCount);
        break;
    case TagModel:
        CopyText(info->CameraModel, sizeof info->CameraModel - 1, value, byteCount);
        break;
    case TagOrientation:
        // Values outside 1 to 8 record a message but the walk continues with Orientation 0.
        if (integer < 1 || integer > 8) {
            Record("Undefined rotation value");
            info->Orientation = 0;
        } else {
            info->Orientation = integer;
        }
        break;
    case TagXResolution:
        info->Xresolution = ToFloat(number);
        break;
    case TagYResolution:
        info->Yresolution = ToFloat(number);
        break;
    case TagResolutionUnit:
        UnitInInches(integer, info->ResolutionUnit);
        break;
    case TagThumbnailOffset:
        // Negative values become 0, which the check in ReadDirectory treats as no thumbnail.
        thumbOffset = static_cast<std::uint32_t>(std::max(integer, 0));
        break;
    case TagThumbnailLength:
        thumbLength = static_cast<std::uint32_t>(std::max(integer, 0));
        break;
    case TagExposureTime:
        info->ExposureTime = ToFloat(number);
        break;
    case TagFNumber:
        info->ApertureFNumber = ToFloat(number);
        break;
    case TagExposureProgram:
        info->ExposureProgram = integer;
        break;
    case TagIsoSpeed:
        // Values under 50 are multiplied by 200; e.g. 2 becomes 400.
        info->ISOequivalent = integer < 50 ? ToInt(double(integer) * 200) : integer;
        break;
    case TagExifVersion:
        CopyText(info->Version, sizeof info->Version - 1, value, byteCount);
        break;
    case TagDateTimeOriginal:
        CopyText(info->DateTime, sizeof info->DateTime - 1, value, byteCount);
        break;
    case TagCompressedBpp:
        info->CompressionLevel = integer;
        break;
    case TagShutterSpeed:
        if (info->ExposureTime == 0)
            info->ExposureTime = ToFloat(1.0 / std::exp(number * std::log(2.0)));
        break;
    case TagAperture:
    case TagMaxAperture:
        if (info->ApertureFNumber == 0)
            info->ApertureFNumber = ToFloat(std::exp(number * std::log(2.0) * 0.5));
        break;
    case TagBrightness:
        info->Brightness = ToFloat(number);
        break;
    case TagExposureBias:
        info->ExposureBias = ToFloat(number);
        break;
    case TagSubjectDistance:
        info->Distance = ToFloat(number);
        break;
    case TagMeteringMode:
        info->MeteringMode = integer;
        break;
    case TagLightSource:
        info->Whitebalance = integer;
        break;
    case TagFlash:
        // Only the low three bits count; e.g. 0x10 gives 0 and 0x01 gives 1.
        info->FlashUsed = (integer & 7) != 0 ? 1 : 0;
        break;
    case TagFocalLength:
        info->FocalLength = ToFloat(number);
        break;
    case TagUserComment:
        ReadUserComment(value, byteCount);
        break;
    case TagPixelXDimension:
    case TagPixelYDimension:
        // ExifImageWidth keeps the larger of the two dimensions seen, e.g. 4000 for 4000 x 3000;
        // CCDWidth uses it.
        ExifImageWidth = std::max(ExifImageWidth, integer);
        (tag == TagPixelXDimension ? PixelXDimension : PixelYDimension) = integer;
        break;
    case TagFocalPlaneXRes:
        info->FocalplaneXRes = ToFloat(number);
        break;
    case TagFocalPlaneYRes:
        info->FocalplaneYRes = ToFloat(number);
        break;
    case TagFocalPlaneUnit:
        UnitInInches(integer, info->FocalplaneUnits);
        break;
    default:
        break;
    }
}

void ExifReader::ReadUserComment(const std::uint8_t* value, std::size_t byteCount) {
    // Only a picture without a COM segment takes it, and only the first one with a text.
    if (m_haveComment || m_haveUserComment)
        return;
    // Trailing spaces do not belong to the text.
    while (byteCount > 0 && value[byteCount - 1] == ' ')
        --byteCount;
    std::size_t start = 0;
    // After an "ASCII" code, the text starts at the first byte in 5 to 9 that is neither zero nor
    // space; e.g. "ASCII\0\0\0Hi" starts at 8. Any other comment is copied from its first byte.
    if (byteCount >= 5 && std::memcmp(value, "ASCII", 5) == 0) {
        start = byteCount;
        for (std::size_t i = 5; i < 10 && i < byteCount; ++i) {
            if (value[i] != 0 && value[i] != ' ') {
                start = i;
                break;
            }
        }
        if (start == byteCount)
            return;
    }
    // An empty text, or one starting with a zero byte, leaves Comments and the flag unchanged, so
    // a later UserComment can still fill it.
    if (start == byteCount || value[start] == 0)
        return;
    CopyText(info->Comments, kCommentSize - 1, value + start, byteCount - start);
    m_haveUserComment = true;
}
