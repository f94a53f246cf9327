// The information pane against djpeg on the same files, both in the same run: 50 selections of
// photo-like 24-megapixel JPEGs (with EXIF and IPTC blocks) in a pane 200 pixels high, each until
// its preview, histogram and EXIF and IPTC texts are shown, against `djpeg -scale 1/8` of the same
// 50 files. Also the longest time the user-interface thread was held during one selection.

#include "BenchRatio.h"
#include "BenchSupport.h"

#include "index/CFilesDB.h"
#include "organizer/CExtraViewBrowse.h"
#include "platform/AtomicFile.h"

#include <QApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Times the information pane against djpeg on the same files. Ten photo-like 6000 x 4000 JPEGs,
// each with EXIF and IPTC segments spliced in, are written to a scratch folder and selected in
// turn, five times each. Each selection calls ShowFile, then pumps events until the pane's
// previewShown signal sets a flag, then repaints, and the run ends with status 1 unless a preview
// and a counted histogram are present. Only the time spent inside those calls counts as holding
// the thread. The djpeg side then decodes the same 50 paths at one eighth scale, and the two
// totals are printed with their ratio.
constexpr int kFiles = 10;
constexpr int kSelections = 50;
constexpr int kPaneHeight = 200;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The big-endian length counts its own two bytes as well as the body, so a 10-byte body is written
// with length 12.
std::string Segment(int marker, const std::string& body) {
    const size_t n = body.size() + 2;
    return std::string{'\xFF', char(marker), char(n >> 8), char(n & 0xFF)} + body;
}

// A camera's EXIF block (make and model) and an IPTC caption, as a photograph would carry them.
std::string MetadataSegments(int seed) {
    // Little-endian helpers, matching the "II" byte order the TIFF header declares at 480.
    auto le16 = [](unsigned v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
    auto le32 = [&](std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); };
    const std::string make = std::string("Camera Maker") + '\0';
    const std::string model = "Model " + std::to_string(seed) + '\0';
    // Offset of the make string: an 8-byte header, a 2-byte entry count, two 12-byte entries and a
    // 4-byte next-directory offset give 38. With the 13-byte make, the model starts at 51.
    const std::uint32_t dataAt = 8 + 2 + 24 + 4;
    std::string tiff = "II" + le16(42) + le32(8) + le16(2);
    tiff += le16(0x010F) + le16(2) + le32(std::uint32_t(make.size())) + le32(dataAt);
    tiff += le16(0x0110) + le16(2) + le32(std::uint32_t(model.size())) + le32(dataAt + std::uint32_t(make.size()));
    tiff += le32(0) + make + model;
    const std::string caption = "Harbour at dusk, picture " + std::to_string(seed);
    std::string record = std::string("\x1C\x01\x5A\x00\x03\x1B%G", 8);
    record += std::string{'\x1C', '\x02', char(120), char(caption.size() >> 8), char(caption.size() & 0xFF)} + caption;
    // The record length goes in as four big-endian bytes. An odd length gets one padding byte, so
    // the resource always has an even size.
    const size_t n = record.size();
    std::string resource = std::string("8BIM\x04\x04\0\0", 8) + std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)} + record;
    if (n % 2)
        resource += '\0';
    return Segment(0xE1, std::string("Exif\0\0", 6) + tiff) +
           Segment(0xED, std::string("Photoshop 3.0\0", 14) + resource);
}

} // namespace

int main(int argc, char** argv) {
    // A platform chosen by the caller is kept; otherwise the pane runs offscreen.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchsupport::ScratchFolder data("pv-panebench-data");
    // The files database is pointed at its own scratch folder before Initialize, so the run does
    // not touch a user's data.
    GetFilesDB().SetDataFolder(data.Path() + "/");
    GetFilesDB().Initialize();
    benchsupport::ScratchFolder scratch("pv-panebench");
    std::vector<std::string> files;
    for (int i = 0; i < kFiles; ++i) {
        const std::string jpeg = benchsupport::MakePhotoLike(6000, 4000, i, {40, 100, 900});
        const std::string path = scratch.Path() + "/photo" + std::to_string(i) + ".jpg";
        // The segments go right after the two-byte start-of-image marker, ahead of everything the
        // encoder wrote.
        if (!platform::WriteFileAtomically(path, jpeg.substr(0, 2) + MetadataSegments(i) + jpeg.substr(2), nullptr,
                                           false))
            return 1;
        files.push_back(path);
    }

    CExtraViewBrowse pane;
    pane.ApplyModeFlags(CExtraViewBrowse::kExif);
    pane.resize(900, kPaneHeight);
    pane.show();
    bool shown = false;
    QObject::connect(&pane, &CExtraViewBrowse::previewShown, [&] { shown = true; });
    double longestBlock = 0;
    double blockSum = 0;
    const auto start = Clock::now();
    for (int i = 0; i < kSelections; ++i) {
        const QString path = QString::fromStdString(files[size_t(i % kFiles)]);
        double longest = 0;
        // Times one step and keeps the longest single step of the current selection; longest
        // starts again at zero for each selection.
        auto held = [&](auto&& step) {
            const auto t = Clock::now();
            step();
            longest = std::max(longest, Seconds(Clock::now() - t));
        };
        shown = false;
        held([&] { pane.ShowFile(path, true); });
        // only the handling of events holds the thread: waiting for the worker does not count
        while (!shown) {
            // Only the event handling is timed; the sleep after it, while the worker decodes,
            // stays outside held.
            held([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
            if (!shown)
                QThread::usleep(200);
        }
        held([&] { pane.repaint(); });
        if (!pane.HasPreview() || !pane.Histogram().counted)
            return 1;
        longestBlock = std::max(longestBlock, longest);
        // The sum of each selection's longest step, so the average printed later is the mean of
        // those per-selection maxima.
        blockSum += longest;
    }
    const double paneSeconds = Seconds(Clock::now() - start);

    const auto djpegStart = Clock::now();
    // i % kFiles walks the files in the same order as the pane did.
    for (int i = 0; i < kSelections; ++i)
        if (!benchsupport::RunDjpeg({"-scale", "1/8"}, files[size_t(i % kFiles)]))
            return 1;
    const double djpegSeconds = Seconds(Clock::now() - djpegStart);

    std::printf("%d selections of 24-megapixel JPEGs in a pane %d pixels high: %.3f s (%.1f ms each)\n",
                kSelections, kPaneHeight, paneSeconds, paneSeconds * 1000 / kSelections);
    std::printf("djpeg -scale 1/8 of the same files: %.3f s; ratio %.2f (target <= 1.5)\n", djpegSeconds,
                paneSeconds / djpegSeconds);
    std::printf("longest user-interface thread block per selection: %.1f ms at most, %.1f ms on average "
                "(goal under 50 ms)\n",
                longestBlock * 1000, blockSum * 1000 / kSelections);
    // The goal of 1.5 is the same target printed on the djpeg line.
    benchsupport::PrintRatio("information pane, 50 selections of 24 MP", "djpeg -scale 1/8", paneSeconds * 1000,
                             djpegSeconds * 1000, "ms", 1.5);
    return 0;
}
