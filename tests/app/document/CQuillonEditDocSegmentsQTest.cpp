/*
 * Checks that saving a JPEG through CQuillonEditDoc keeps the segments other programs wrote.
 * Fixture files are made by splicing encoder output with foreign APP9 data, note packets, EXIF,
 * XMP, APP13, ICC chunks, comments and trailing bytes. Both the saved and the original file are
 * then split into parts with JpegSectionFile and compared. An annotation-only save must not
 * re-encode and must change nothing but the packet. A rotation re-encodes once and must carry the
 * foreign segments along. A packet that cannot be read is reported and kept until an edit replaces
 * it.
 */
#include "annotation/AnnotationPacket.h"
#include "annotation/ExifReader.h"
#include "app/document/CQuillonEditDoc.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/StringTable.h"
#include "index/CFilesDB.h"

#include "DocumentTestSupport.h"
#include "annotation/JpegFixtures.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "support/TestIsolation.h"

using namespace doctest;
using jpegfix::Segment;

namespace {

using namespace std::string_literals;

// A rotation swaps these, so a rotated save must decode as 16 wide and 24 high.
constexpr int kWidth = 24;
constexpr int kHeight = 16;

// Three components encode as RGB and one as greyscale, at quality 90. Each byte depends on its
// column and row, so the picture is not flat: row 1, byte 2 gives (22 + 17) % 256 = 39.
std::string Encode(int components, const pvtest::JpegEncodeOptions& options = {}) {
    return pvtest::EncodeJpegRows(
        kWidth, kHeight, components, components == 3 ? JCS_RGB : JCS_GRAYSCALE, 90,
        [](int y, std::vector<unsigned char>& row) {
            for (std::size_t i = 0; i < row.size(); ++i)
                row[i] = static_cast<unsigned char>((i * 11 + std::size_t(y) * 17) % 256);
        },
        options);
}

// The encoder's tables and scan, without SOI and JFIF.
std::string TablesAndScan(const std::string& jpeg) {
    // Dropping SOI and APP0 lets each fixture choose its own header segments before the encoder's
    // tables and scan.
    const jpegfix::Picture p = jpegfix::SplitPicture(jpeg);
    return p.tables + p.scan;
}

// Writes little-endian to match the "II" TIFF header: 0x0112 becomes the bytes 0x12, then 0x01.
void Put16(std::string& s, unsigned v) {
    s += char(v & 0xFF);
    s += char(v >> 8);
}
void Put32(std::string& s, std::uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}
// One 12-byte directory entry: tag, type, count, then the value or an offset.
void Entry(std::string& s, unsigned tag, unsigned format, std::uint32_t count, std::uint32_t value) {
    Put16(s, tag);
    Put16(s, format);
    Put32(s, count);
    Put32(s, value);
}

// An EXIF block as cameras write it (little-endian): make, orientation 6 and a link to the EXIF
// directory with the pixel size in the first directory; an embedded JPEG thumbnail in the second.
std::string CameraExif(const std::string& thumbnail) {
    // Offsets count from this TIFF header, not from the "Exif" prefix. Eight header bytes put the
    // first directory at 8, and 2 + 3·12 + 4 = 42 bytes end it at 50.
    std::string t = "II*\0"s;
    Put32(t, 8);
    // first directory at 8: 3 entries, 42 bytes; the make follows at 50
    Put16(t, 3);
    // Type 2 is ASCII; the count 6 includes the closing NUL of the five-letter make.
    Entry(t, 0x010F, 2, 6, 50);
    // Type 3, a short, holds the value 6 inline.
    Entry(t, 0x0112, 3, 1, 6);
    // A pointer to the EXIF directory at 56, which is 50 plus the 6 make bytes.
    Entry(t, 0x8769, 4, 1, 56);
    // The next-directory link: 56 + 2 + 2·12 + 4 = 86.
    Put32(t, 86);
    t += "Canon\0"s;
    // EXIF directory at 56: 2 entries, 30 bytes
    Put16(t, 2);
    // The pixel size here lets the test check that it swaps after a rotation.
    Entry(t, 0xA002, 4, 1, kWidth);
    Entry(t, 0xA003, 4, 1, kHeight);
    Put32(t, 0);
    // thumbnail directory at 86: 2 entries, 30 bytes; the thumbnail follows at 116
    Put16(t, 2);
    // Thumbnail offset and length; 86 + 30 = 116, which is where the thumbnail bytes are appended.
    Entry(t, 0x0201, 4, 1, 116);
    Entry(t, 0x0202, 4, 1, std::uint32_t(thumbnail.size()));
    Put32(t, 0);
    return "Exif\0\0"s + t + thumbnail;
}

// An ICC profile of RGB data in two chunks.
std::vector<std::string> IccChunks() {
    // A 128-byte ICC header with the colour space at offset 16 and the "acsp" signature at 36,
    // then 60 filler bytes, 188 bytes in all.
    std::string profile(128, '\0');
    profile.replace(16, 4, "RGB ");
    profile.replace(36, 4, "acsp");
    profile += std::string(60, '\x42');
    const std::string head = "ICC_PROFILE\0"s;
    // Each chunk is the identifier, then its sequence number and the chunk count; the split gives
    // 100 and 88 bytes.
    return {head + '\x01' + '\x02' + profile.substr(0, 100), head + '\x02' + '\x02' + profile.substr(100)};
}

// A packet holding one tag, so fixtures that contain it expect one stored tag.
std::string OurPacket() {
    CQuillNote note;
    note.SetImageSize(kWidth, kHeight);
    TagInfo tag;
    tag.x = 2;
    tag.y = 3;
    tag.width = 10;
    tag.height = 6;
    tag.text = "stored";
    note.AddTag(tag);
    return note.GetPacketText();
}

// An APP9 body that IsNotePacket does not accept, so it must be kept as foreign data.
const std::string kForeignApp9 = "OTHER-PROGRAM\0\x01\x02\x03"s;
// Appended after the camera fixture's scan; the rotation test checks it stays at the end of the
// file.
const std::string kTrailing = "\0\0TRAILER after the picture\xFF\xD9"s;

struct Fixture {
    const char* name;
    std::string bytes;
    int tags; // tags stored in the file
};

// The camera fixture must stay last: rotatedCameraFileHasUprightExifWithoutThumbnail takes it with
// back().
std::vector<Fixture> Fixtures() {
    const std::string colour = Encode(3);
    const std::string jfif = jpegfix::SplitPicture(colour).app0;
    const std::string rest = TablesAndScan(colour);
    const std::string soi = jpegfix::Soi();
    const std::string ours = Segment(0xE9, OurPacket());
    const std::string foreign = Segment(0xE9, kForeignApp9);
    const std::vector<std::string> icc = IccChunks();
    const std::string camera =
        soi + Segment(0xE1, CameraExif(Encode(1))) +
        Segment(0xE1, "http://ns.adobe.com/xap/1.0/\0<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>"s) +
        Segment(0xED, "Photoshop 3.0\0008BIM\x04\x04\0\0\0\0\0\x07\x1C\x02\x78\0\x03"
                      "abc"s) +
        Segment(0xE2, icc[0]) + Segment(0xE2, icc[1]) + Segment(0xFE, "first comment") +
        Segment(0xFE, "second comment") + rest + kTrailing;
    // The two APP9 orders check that the foreign segment's place relative to ours survives; "DQT
    // first" has no APP0 at all.
    return {
        {"foreign APP9 alone", soi + jfif + foreign + rest, 0},
        {"foreign before ours", soi + jfif + foreign + ours + rest, 1},
        {"ours before foreign", soi + jfif + ours + foreign + rest, 1},
        {"Adobe RGB without JFIF", Encode(3, {JCS_RGB}), 0},
        {"DQT first", soi + rest, 0},
        {"grey", Encode(1), 0},
        {"progressive", Encode(3, {JCS_UNKNOWN, true}), 0},
        {"camera-like", camera, 0},
    };
}

struct Part {
    int marker;
    std::string body;
    bool operator==(const Part&) const = default;
};

// The segments before the scan, and the image data with what follows it as a last part.
std::vector<Part> Parts(const QByteArray& jpeg) {
    // JpegReadImage reads up to the image data; per the comment above, the last section holds the
    // scan and every byte after it.
    JpegSectionFile table;
    std::vector<Part> parts;
    if (!table.ReadSections(jpeg.toStdString(), JpegReadImage))
        return parts;
    for (int i = 0; i < table.Count(); ++i)
        parts.push_back({table.Section(i).marker, std::string(table.Section(i).Body())});
    return parts;
}

// What another program put into the file: no pixel coding, no JFIF, no Adobe segment, no EXIF,
// not our packet.
std::vector<Part> Foreign(const std::vector<Part>& parts) {
    std::vector<Part> kept;
    for (const Part& p : parts) {
        // C0–CF and DA–DF, together with the image data, are rewritten by a re-encode, so they are
        // left out of the comparison.
        const bool coding = (p.marker >= 0xC0 && p.marker <= 0xCF) ||
                            (p.marker >= 0xDA && p.marker <= 0xDF) || p.marker == JpegImageDataMarker;
        // APP0 JFIF and APP14 describe the colour coding, which the encoder writes again.
        const bool colour = (p.marker == 0xE0 && p.body.starts_with("JFIF")) || p.marker == 0xEE;
        const bool exif = p.marker == 0xE1 && p.body.starts_with("Exif"s + '\0');
        // Only APP9 that IsNotePacket accepts is ours; any other APP9 counts as foreign.
        const bool packet = p.marker == 0xE9 && IsNotePacket(p.body);
        if (!coding && !colour && !exif && !packet)
            kept.push_back(p);
    }
    return kept;
}

std::vector<Part> WithoutOurPacket(std::vector<Part> parts) {
    // Removes only recognised packets, so a foreign APP9 still takes part in the equality check.
    std::erase_if(parts, [](const Part& p) { return p.marker == 0xE9 && IsNotePacket(p.body); });
    return parts;
}

// Returns -1 when loading fails, which keeps a failed load apart from a file with no tags.
int SegmentTagCount(const QString& path) {
    CQuillNote note;
    return note.LoadFromFile(QFile::encodeName(path).toStdString(), false) ? note.GetTagCount() : -1;
}

TagInfo NewTag() {
    TagInfo tag;
    tag.x = 4;
    tag.y = 4;
    tag.width = 12;
    tag.height = 8;
    tag.text = "new";
    return tag;
}

} // namespace

class CQuillonEditDocSegmentsQTest : public QObject {
    Q_OBJECT

private slots:
    // The files database must be initialised before any document opens or saves.
    void initTestCase() { QCOMPARE(GetFilesDB().Initialize(), 1); }

    // Annotating and saving rewrites the packet only: every other segment, the scan and what
    // follows it stay byte for byte, and the picture decodes to the same pixels.
    void annotationOnlySaveKeepsEveryOtherByte() {
        for (const Fixture& f : Fixtures()) {
            const QString path = QString::fromStdString(pvtest::MakeScratchDir("annot")) + "/p.jpg";
            const QByteArray original = QByteArray::fromStdString(f.bytes);
            QVERIFY2(jpegfix::Decodes(f.bytes), f.name);
            QVERIFY(WriteBytes(path, original));

            CQuillonEditDoc doc;
            QVERIFY2(doc.OpenDocumentFile(path), f.name);
            QVERIFY(doc.m_note.AddTag(NewTag()));
            doc.SetModifiedFlag(true);
            QVERIFY2(doc.SaveDocument(), f.name);
            // Adding a tag alone must not decode and re-encode the pixels.
            QCOMPARE(doc.ReencodeCount(), 0);

            const QByteArray saved = ReadBytes(path);
            QVERIFY2(WithoutOurPacket(Parts(saved)) == WithoutOurPacket(Parts(original)), f.name);
            QVERIFY2(jpegfix::DecodedPixels(saved.toStdString()) == jpegfix::DecodedPixels(f.bytes), f.name);
            // The saved packet holds the fixture's stored tags plus NewTag.
            QCOMPARE(SegmentTagCount(path), f.tags + 1);
        }
    }

    // A rotation re-encodes the pixels; what other programs stored comes along, the EXIF block
    // follows the new pixels.
    void rotateAndSaveCarriesForeignSegments() {
        for (const Fixture& f : Fixtures()) {
            const QString path = QString::fromStdString(pvtest::MakeScratchDir("rotate")) + "/p.jpg";
            const QByteArray original = QByteArray::fromStdString(f.bytes);
            QVERIFY(WriteBytes(path, original));

            CQuillonEditDoc doc;
            QVERIFY2(doc.OpenDocumentFile(path), f.name);
            // Mirrors a rotation: turn the pixels, swap the output size, turn the tags and mark
            // the pixels changed.
            doc.m_image = doc.m_image.Rotated(1);
            std::swap(doc.m_nOutWidth, doc.m_nOutHeight);
            doc.m_note.RotateRight();
            doc.m_bPixelsChanged = true;
            doc.SetModifiedFlag(true);
            QVERIFY2(doc.SaveDocument(), f.name);
            // One re-encode for the changed pixels.
            QCOMPARE(doc.ReencodeCount(), 1);

            const QByteArray saved = ReadBytes(path);
            int w = 0, h = 0;
            QVERIFY2(jpegfix::Decodes(saved.toStdString(), &w, &h), f.name);
            QCOMPARE(QSize(w, h), QSize(kHeight, kWidth));
            QVERIFY2(Foreign(Parts(saved)) == Foreign(Parts(original)), f.name);
            const QByteArray trailing = QByteArray::fromStdString(kTrailing);
            // The trailer is checked only for its presence, and only where the original had it.
            QVERIFY2(saved.endsWith(trailing) == original.endsWith(trailing), f.name);
            // RotateRight moves tags but keeps their count.
            QCOMPARE(SegmentTagCount(path), f.tags);
            // A JFIF header never stands next to an Adobe segment.
            QVERIFY2(!(saved.contains("JFIF") && saved.contains("Adobe")), f.name);
        }
    }

    // The camera file carries orientation 6 and a thumbnail. After a rotate-and-save, the EXIF
    // must say upright, give the swapped size, keep the make and carry no thumbnail.
    void rotatedCameraFileHasUprightExifWithoutThumbnail() {
        const Fixture camera = Fixtures().back();
        const QString path = QString::fromStdString(pvtest::MakeScratchDir("camera")) + "/c.jpg";
        QVERIFY(WriteBytes(path, QByteArray::fromStdString(camera.bytes)));
        {
            ExifReader before;
            QVERIFY(before.ReadJpegBytes(reinterpret_cast<const std::uint8_t*>(camera.bytes.data()),
                                         camera.bytes.size()));
            // Confirms the fixture itself carries what the saved file must lose.
            QCOMPARE(before.info->Orientation, 6);
            QVERIFY(before.info->ThumbnailLength > 0);
        }
        CQuillonEditDoc doc;
        QVERIFY(doc.OpenDocumentFile(path));
        doc.m_image = doc.m_image.Rotated(1);
        std::swap(doc.m_nOutWidth, doc.m_nOutHeight);
        doc.m_bPixelsChanged = true;
        QVERIFY(doc.SaveDocument());

        const QByteArray saved = ReadBytes(path);
        ExifReader exif;
        QVERIFY(exif.ReadJpegBytes(reinterpret_cast<const std::uint8_t*>(saved.constData()),
                                   size_t(saved.size())));
        QVERIFY(exif.info->IsExif);
        QCOMPARE(exif.info->Orientation, 1);
        QCOMPARE(exif.PixelXDimension, kHeight);
        QCOMPARE(exif.PixelYDimension, kWidth);
        QCOMPARE(QByteArray(exif.info->CameraMake), QByteArray("Canon"));
        QCOMPARE(exif.info->ThumbnailLength, 0u);
        QVERIFY(exif.info->ThumbnailPointer == nullptr);
        // the two ICC chunks and both comments, in their order
        const std::vector<Part> foreign = Foreign(Parts(saved));
        QCOMPARE(
            std::count_if(foreign.begin(), foreign.end(), [](const Part& p) { return p.marker == 0xE2; }), 2);
        QCOMPARE(
            std::count_if(foreign.begin(), foreign.end(), [](const Part& p) { return p.marker == 0xFE; }), 2);
    }

    // A packet of ours that cannot be read: the picture opens with a word in the status bar, a save
    // without an edit keeps the segment as it was, an annotation replaces it.
    void unreadablePacketIsReportedAndKept() {
        const QString dir = QString::fromStdString(pvtest::MakeScratchDir("unreadable"));
        const std::string colour = Encode(3);
        // Looks like the start of a packet but cannot be parsed.
        const std::string broken = "<rdf:RDF xmlns:pvx=\"urn:pvx\"><rdf:Desc <<< &&"s;
        const QByteArray original =
            QByteArray::fromStdString(jpegfix::Soi() + jpegfix::SplitPicture(colour).app0 +
                                      Segment(0xE9, broken) + TablesAndScan(colour));
        QVERIFY(WriteBytes(dir + "/broken.jpg", original));
        QVERIFY(MakeJpeg(dir + "/fine.jpg", 20, 10));

        CQuillonEditDoc doc;
        auto* view = new CQuillonEditView(&doc);
        doc.SetView(view);
        CMainFrame frame(&doc, nullptr);
        frame.resize(640, 480);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // Answers the next three yes/no prompts with yes.
        Prompts prompts({IDYES, IDYES, IDYES});
        // The default caption box of so small a picture lies outside the mat: keep it where it is.
        CQuillonEditView::SetDialogRunner([](QDialog&) { return int(IDNO_MESSAGEBOX); });
        // Puts the default runner back on every exit, including an early return from a failed
        // QVERIFY.
        struct RunnerReset {
            ~RunnerReset() { CQuillonEditView::SetDialogRunner({}); }
        } runnerReset;
        const QString notice = LoadString(IDS_PACKET_UNREADABLE);

        QVERIFY(doc.OpenDocumentFile(dir + "/broken.jpg"));
        QCOMPARE(frame.StatusPane(0)->text(), notice);
        // A save with no edit must write back the original bytes, unreadable packet included.
        QVERIFY(doc.SaveDocument());
        QCOMPARE(ReadBytes(dir + "/broken.jpg"), original);

        QVERIFY(doc.OpenDocumentFile(dir + "/fine.jpg"));
        // Opening a readable file clears the earlier notice.
        QVERIFY(frame.StatusPane(0)->text().isEmpty());

        QVERIFY(doc.OpenDocumentFile(dir + "/broken.jpg"));
        QCOMPARE(frame.StatusPane(0)->text(), notice);
        QVERIFY(doc.m_note.AddTag(NewTag()));
        // Lets the view pick up the tag added straight into the note before the save.
        view->OnDocumentUpdated();
        doc.SetModifiedFlag(true);
        QVERIFY(doc.SaveDocument());
        const QByteArray saved = ReadBytes(dir + "/broken.jpg");
        QVERIFY(!saved.contains(QByteArray::fromStdString(broken)));
        // The broken packet is replaced by one that holds only the new tag, and the other segments
        // are unchanged.
        QCOMPARE(SegmentTagCount(dir + "/broken.jpg"), 1);
        QVERIFY(WithoutOurPacket(Parts(saved)) == WithoutOurPacket(Parts(original)));
    }
};

PV_QTEST_MAIN(CQuillonEditDocSegmentsQTest)
#include "CQuillonEditDocSegmentsQTest.moc"
