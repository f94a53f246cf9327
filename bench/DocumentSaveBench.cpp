// An annotation-only save of a 9-megapixel photo through the document, against rewriting the
// annotation packet of the same file with the section reader, both measured in the same run.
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
    double saveSeconds = 0;
    double rewriteSeconds = 0;
    int round = 0;
    for (auto _ : state) {
        ++round;
        const auto t0 = std::chrono::steady_clock::now();
        {
            // Closed inside the timing, as the save closes the file it replaced: letting go of the
            // replaced file's blocks is part of either rewrite.
            JpegSectionFile file;
            const std::string packet = "packet of round " + std::to_string(round) + std::string(3000, 'x');
            benchsupport::Require(file.ReadFile(rewritePath, JpegReadMetadata | JpegReadImage) &&
                                      file.SetSectionText(packet, file.FindSection(JpegMarkerAPP9)) &&
                                      file.WriteFile(rewritePath),
                                  "the packet rewrite");
        }
        const auto t1 = std::chrono::steady_clock::now();
        doc.m_note.AddTag(Tag(round));
        doc.SetModifiedFlag(true);
        benchsupport::Require(doc.SaveDocument(), "the save");
        const auto t2 = std::chrono::steady_clock::now();
        rewriteSeconds += Seconds(t1 - t0);
        saveSeconds += Seconds(t2 - t1);
        state.SetIterationTime(Seconds(t2 - t1));
    }
    const double n = double(state.iterations());
    state.counters["rewrite_ms"] = 1000 * rewriteSeconds / n;
    state.counters["save_ms"] = 1000 * saveSeconds / n;
    state.counters["ratio"] = saveSeconds / rewriteSeconds;
    state.counters["reencodes"] = doc.ReencodeCount();
    benchsupport::PrintRatio("annotation-only save of a 9 MP picture", "packet rewrite", 1000 * saveSeconds / n,
                             1000 * rewriteSeconds / n, "ms", 1.3);
}

BENCHMARK(BM_AnnotationSaveVersusRewrite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);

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
