// An annotation-only save of a 9-megapixel photo through the document, against rewriting the
// annotation packet of the same file with the section reader, both measured in the same run. Both
// end in an fsync whose time varies with the disk by more than the difference of the two, so the
// sides take turns (each first every other round) and their medians are compared.
#include "BenchRatio.h"
#include "BenchSupport.h"

#include "annotation/JpegSectionFile.h"
#include "app/document/CQuillonEditDoc.h"
#include "index/CFilesDB.h"
#include "platform/AtomicFile.h"

#include <QApplication>
#include <QFile>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

TagInfo Tag(int round) {
    TagInfo tag;
    tag.x = 10 + round % 50;
    tag.y = 10;
    tag.width = 200;
    tag.height = 40;
    tag.text = "tag of round " + std::to_string(round);
    return tag;
}

// Seconds of the section reader's rewrite of the file's packet. Closed inside the timing, as the save
// closes the file it replaced: letting go of the replaced file's blocks is part of either rewrite.
double TimeRewrite(const std::string& path, int round) {
    const std::string packet = "packet of round " + std::to_string(round) + std::string(3000, 'x');
    const auto t0 = std::chrono::steady_clock::now();
    {
        JpegSectionFile file;
        benchsupport::Require(file.ReadFile(path, JpegReadMetadata | JpegReadImage) &&
                                  file.SetSectionText(packet, file.FindSection(JpegMarkerAPP9)) &&
                                  file.WriteFile(path),
                              "the packet rewrite");
    }
    return Seconds(std::chrono::steady_clock::now() - t0);
}

// Seconds of the document's save after one more tag.
double TimeSave(CQuillonEditDoc& doc, int round) {
    doc.m_note.AddTag(Tag(round));
    doc.SetModifiedFlag(true);
    const auto t0 = std::chrono::steady_clock::now();
    benchsupport::Require(doc.SaveDocument(), "the save");
    return Seconds(std::chrono::steady_clock::now() - t0);
}

void BM_AnnotationSaveVersusRewrite(benchmark::State& state) {
    const benchsupport::ScratchFolder folder("pv-docsave-bench");
    const std::string photo = benchsupport::MakePhotoLike(3600, 2500, 3, {40, 100, 600});
    const std::string docPath = folder.Path() + "/document.jpg";
    const std::string rewritePath = folder.Path() + "/rewrite.jpg";
    if (!platform::WriteFileAtomically(docPath, photo) ||
        !platform::WriteFileAtomically(rewritePath, photo)) {
        state.SkipWithError("cannot write the photo");
        return;
    }
    CQuillonEditDoc doc;
    if (!doc.OpenDocumentFile(QFile::decodeName(docPath.c_str()))) {
        state.SkipWithError("cannot open the photo");
        return;
    }
    // One save first, so both files carry a packet; the rewrite works on a copy of the result.
    doc.m_note.AddTag(Tag(0));
    doc.SetModifiedFlag(true);
    std::string annotated;
    if (!doc.SaveDocument() || !platform::ReadWholeFile(docPath, annotated) ||
        !platform::WriteFileAtomically(rewritePath, annotated)) {
        state.SkipWithError("first save failed");
        return;
    }
    std::vector<double> saves, rewrites;
    for (auto _ : state) {
        const int round = int(saves.size()) + 1;
        if (round % 2 == 1)
            rewrites.push_back(TimeRewrite(rewritePath, round));
        saves.push_back(TimeSave(doc, round));
        if (round % 2 == 0)
            rewrites.push_back(TimeRewrite(rewritePath, round));
        state.SetIterationTime(saves.back());
    }
    benchsupport::Require(doc.ReencodeCount() == 0, "the saves kept the picture's compressed data");
    const double saveMs = 1000 * benchsupport::Median(saves);
    const double rewriteMs = 1000 * benchsupport::Median(rewrites);
    state.counters["rewrite_median_ms"] = rewriteMs;
    state.counters["save_median_ms"] = saveMs;
    state.counters["ratio"] = saveMs / rewriteMs;
    state.counters["reencodes"] = doc.ReencodeCount();
    benchsupport::PrintRatio("annotation-only save of a 9 MP picture", "packet rewrite", saveMs, rewriteMs,
                             "ms", 1.3);
}

BENCHMARK(BM_AnnotationSaveVersusRewrite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace

int main(int argc, char** argv) {
    // The index and settings go to a scratch home, never the user's.
    const benchsupport::ScratchFolder home("pv-docsave-home");
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        ::setenv(name, home.Path().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    if (GetFilesDB().Initialize() != 1)
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
