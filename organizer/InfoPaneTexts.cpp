/*
 * Builds the plain texts of the information pane's EXIF, Tags and Properties tabs, each laid out
 * with "\r\n" line breaks. The ForFile functions look the picture up in the photo index
 * (GetFilesDB) and read its annotation or history rows. They then hand what they gathered to the
 * matching Of function, which only formats. Text taken from pictures or the index passes through
 * DisplayTextFromUtf8 (via Shown, OneLine or at the end of ExifTextOf) before it is returned.
 */
#include "organizer/InfoPaneTexts.h"

#include "annotation/CQuillNote.h"
#include "annotation/DisplayText.h"
#include "annotation/ExifReader.h"
#include "index/CFilesDB.h"

#include <QUrl>

#include <cstdarg>
#include <cstdio>

namespace {

// Formats in two passes: vsnprintf with a null buffer only measures the length, then a second call
// writes. A va_list can be walked once only, so a copy is taken for the second pass.
std::string Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out;
    // n is 0 for an empty result and negative on a formatting error; both give an empty string.
    if (n > 0) {
        // One extra byte for the terminator that vsnprintf always writes; it is cut off again
        // below.
        out.resize(size_t(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, again);
        out.resize(size_t(n));
    }
    va_end(again);
    return out;
}

// A fixed-size text field of the reader, up to its first zero.
template <size_t N> std::string_view Field(const char (&field)[N]) {
    size_t n = 0;
    // Stops at N when the field has no zero byte, so a completely filled field is read only to its
    // end.
    while (n < N && field[n])
        ++n;
    return {field, n};
}

QString Shown(std::string_view bytes) {
    return QString::fromStdString(DisplayTextFromUtf8(bytes));
}

// A caption or tag text on one line.
std::string OneLine(const std::string& text) {
    std::string line = DisplayTextFromUtf8(text);
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        // A "\r\n" pair becomes a single space; a lone '\r' or '\n' each becomes one. Example:
        // "a\r\nb\nc" gives "a b c".
        if (line[i] == '\r' && i + 1 < line.size() && line[i + 1] == '\n') {
            out += ' ';
            ++i;
        } else if (line[i] == '\r' || line[i] == '\n') {
            out += ' ';
        } else {
            out += line[i];
        }
    }
    return out;
}

std::string FileNamePartOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    // A path without '/' is returned whole.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

QString DateText(const SYSTEMTIME& d) {
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", d.wYear, d.wMonth, d.wDay, d.wHour, d.wMinute,
                             d.wSecond);
}

std::string ExifTextOf(const ExifInfo& info) {
    // Each fixed field is copied into a std::string so that %s below gets a zero-terminated text.
    const std::string version(Field(info.Version));
    const std::string make(Field(info.CameraMake));
    const std::string model(Field(info.CameraModel));
    const std::string date(Field(info.DateTime));
    const std::string comments(Field(info.Comments));
    const std::string text = Printf(
        "\t\tExif data:\r\n\r\n\tVersion: \t\t\t%s\r\n\tCameraMake: \t\t%s\r\n\tCameraModel: \t\t%s\r\n"
        "\tDateTime: \t\t%s\r\n\tHeight: \t\t\t%d\r\n\tWidth: \t\t\t%d\r\n\tOrientation: \t\t%d\r\n"
        "\tIsColor: \t\t\t%d\r\n\tProcess: \t\t\t%d\r\n\tFlashUsed: \t\t%d\r\n\tFocalLength: \t\t%.2f\r\n"
        "\tExposureTime: \t\t%.4f\r\n\tApertureFNumber: \t\t%.2f\r\n\tDistance: \t\t%.2f\r\n"
        "\tCCDWidth: \t\t%.2f\r\n\tExposureBias: \t\t%.2f\r\n\tWhitebalance: \t\t%d\r\n"
        "\tMeteringMode: \t\t%d\r\n\tExposureProgram: \t\t%d\r\n\tISOequivalent: \t\t%d\r\n"
        "\tCompressionLevel: \t\t%d\r\n\tFocalplaneXRes: \t\t%.2f\r\n\tFocalplaneYRes: \t\t%.2f\r\n"
        "\tFocalplaneUnits: \t\t%.2f\r\n\tXresolution: \t\t%.2f\r\n\tYresolution: \t\t%.2f\r\n"
        "\tResolutionUnit: \t\t%.2f\r\n\tBrightness: \t\t%.2f\r\n\tComments:\r\n \t\t%s\r\n",
        version.c_str(), make.c_str(), model.c_str(), date.c_str(), info.Height, info.Width, info.Orientation,
        info.IsColor, info.Process, info.FlashUsed, double(info.FocalLength), double(info.ExposureTime),
        double(info.ApertureFNumber), double(info.Distance), double(info.CCDWidth), double(info.ExposureBias),
        info.Whitebalance, info.MeteringMode, info.ExposureProgram, info.ISOequivalent, info.CompressionLevel,
        double(info.FocalplaneXRes), double(info.FocalplaneYRes), double(info.FocalplaneUnits),
        double(info.Xresolution), double(info.Yresolution), double(info.ResolutionUnit), double(info.Brightness),
        comments.c_str());
    // The whole formatted block, labels included, goes through DisplayTextFromUtf8 once.
    return DisplayTextFromUtf8(text);
}

std::string ExifTextFromJpeg(std::string_view jpeg) {
    ExifReader reader;
    // A JPEG the reader cannot parse gives an empty tab; reader.info is read only after a
    // successful read.
    if (!reader.ReadJpegBytes(reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size()))
        return {};
    return ExifTextOf(*reader.info);
}

QString TagsTextOf(bool loaded, const std::string& caption, bool hasCaption, const std::vector<std::string>& tags) {
    // Both an unloaded annotation and one with neither a caption nor tags show the same fixed
    // line.
    if (!loaded || (!hasCaption && tags.empty()))
        return QStringLiteral("\r\n No Plumavista tags");
    std::string text = "\r\n";
    // With a caption the tags heading ends in " ", so the first tag is indented like the later
    // ones, which follow "\r\n\r\n ". Without a caption the first tag starts at the line's
    // beginning.
    if (hasCaption)
        text += " Caption:\r\n " + OneLine(caption) + "\r\n\r\n Plumavista tags:\r\n\r\n ";
    else
        text += " Caption:\r\n No Caption\r\n\r\n Plumavista tags:\r\n\r\n";
    for (const std::string& tag : tags)
        text += OneLine(tag) + "\r\n\r\n ";
    return QString::fromStdString(text);
}

QString TagsTextForFile(const std::string& path) {
    ImageRecord image;
    image.FilePath = path;
    // Only pictures the index knows have their annotation read; an unknown picture and a failed
    // load give the same text.
    if (!GetFilesDB().FindImage(image))
        return TagsTextOf(false, {}, false, {});
    CQuillNote note;
    if (!note.LoadFromFile(path, false))
        return TagsTextOf(false, {}, false, {});
    CaptionInfo caption;
    // A caption counts only when GetCaption succeeds and its text is not empty.
    const bool hasCaption = note.GetCaption(caption) && !caption.text.empty();
    std::vector<std::string> tags;
    const int count = note.GetTagCount();
    for (int i = 0; i < count; ++i) {
        TagInfo tag;
        // Tags that GetTag cannot return are skipped; the others keep their order.
        if (note.GetTag(i, tag))
            tags.push_back(tag.text);
    }
    return TagsTextOf(true, caption.text, hasCaption, tags);
}

bool IsSourceLink(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    // A strict parse that must also yield a host, so an address such as "http:name" without "//"
    // is not a link.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    // The scheme is compared in lower case, so "HTTP" is accepted as well.
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp");
}

PropertiesTab PropertiesTextOf(const ImageRecord& image, const std::vector<HistoryRecord>& history) {
    PropertiesTab tab;
    // The first line holds the file name, pixel size, byte size and the file's date from the index
    // record.
    tab.text = Shown(Printf(" Info: %s     %d*%d pixels      Size: %d bytes    Created: ",
                            FileNamePartOf(image.FilePath).c_str(), image.SizeW, image.SizeH, image.FileSize)) +
               DateText(image.FileDate) + QStringLiteral("\r\n");
    if (history.empty())
        return tab;
    tab.text += QStringLiteral("\r\n History:\r\n ");
    QString source;
    for (const HistoryRecord& row : history) {
        tab.text += Shown(row.Action) + QStringLiteral(":  ") + DateText(row.ActionDate) + QStringLiteral("\r\n");
        if (!row.Url.empty())
            tab.text += QStringLiteral(" URL: ") + Shown(row.Url) + QStringLiteral("\r\n");
        tab.text += QStringLiteral("\r\n");
        // The URL of the last row that has flag value 8 and a URL becomes the source; each later
        // such row replaces an earlier one.
        if ((row.Flags & 8) && !row.Url.empty())
            source = Shown(row.Url);
    }
    if (source.isEmpty())
        return tab;
    // When the last history row has Extra text, that text is shown instead of the URL. It becomes
    // a link only if it passes IsSourceLink too.
    const QString extra = Shown(history.back().Extra);
    tab.sourceText = extra.isEmpty() ? source : extra;
    if (IsSourceLink(tab.sourceText))
        tab.sourceUrl = tab.sourceText;
    return tab;
}

PropertiesTab PropertiesTextForFile(const std::string& path) {
    ImageRecord image;
    image.FilePath = path;
    if (!GetFilesDB().FindImage(image)) {
        PropertiesTab tab;
        tab.text = Shown(Printf(" Info: %s", FileNamePartOf(path).c_str())) + QStringLiteral("\r\n");
        return tab;
    }
    std::vector<HistoryRecord> history;
    // The result of GetHistory is not checked; history is simply left empty when nothing is filled
    // in.
    GetFilesDB().GetHistory(path, history);
    return PropertiesTextOf(image, history);
}
