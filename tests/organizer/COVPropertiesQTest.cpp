/*
 * Tests the picture properties dialog. It is filled by setting m_strFilePath and calling
 * OnInitDialog, and each test then reads the m_str fields the dialog built. Name, folder, file
 * size and image size come from the file on disk. The indexed date, the history and the albums
 * come from the files database, which initTestCase opens once for the whole class. The static
 * helpers SizeText and ResultText get table-driven checks of their own.
 */
#include "OrganizerTestFiles.h"

#include "organizer/COVProperties.h"

#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Each test writes its pictures into a scratch folder; the trailing slash lets the file name
// simply be appended.
std::string PropertiesFolder() {
    return pvtest::MakeScratchDir("properties") + "/";
}

} // namespace

class COVPropertiesQTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { orgtest::OpenIndex(); }
    void sizeTexts_data();
    void sizeTexts();
    void resultTexts_data();
    void resultTexts();
    void anIndexedPicture();
    void anUnindexedPicture();
    void aSparseLargeFile();
    void aMissingFileLeavesEveryFieldEmpty();
};

void COVPropertiesQTest::sizeTexts_data() {
    QTest::addColumn<qulonglong>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0ull << "0";
    QTest::newRow("32768") << 32768ull << "32768";
    // Up to 32768 bytes the plain byte count is shown; one byte more switches to whole kilobytes,
    // so 32769 / 1024 gives 32.
    QTest::newRow("32769") << 32769ull << "32 Kb";
    // 3 GiB is 3 * 1024 * 1024 = 3145728 Kb; the value needs more than 32 bits, so this row checks
    // 64-bit sizes.
    QTest::newRow("3 GiB") << (3ull << 30) << "3145728 Kb";
}

void COVPropertiesQTest::sizeTexts() {
    QFETCH(qulonglong, bytes);
    QFETCH(QString, text);
    QCOMPARE(COVProperties::SizeText(bytes), text);
}

void COVPropertiesQTest::resultTexts_data() {
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("text");
    // Every known result text starts with a space, so it can be appended directly to a history
    // line.
    QTest::newRow("0") << 0 << " Result: success";
    QTest::newRow("1") << 1 << " Result: canceled";
    QTest::newRow("2") << 2 << " Result: login failure";
    QTest::newRow("3") << 3 << " Result: rejected";
    QTest::newRow("4") << 4 << " Result: error";
    QTest::newRow("5") << 5 << " Result: downloaded successfully";
    // Codes outside 0..5, negative ones included, give an empty text rather than a fallback.
    QTest::newRow("other") << 6 << "";
    QTest::newRow("negative") << -1 << "";
}

void COVPropertiesQTest::resultTexts() {
    QFETCH(int, result);
    QFETCH(QString, text);
    QCOMPARE(COVProperties::ResultText(result), text);
}

void COVPropertiesQTest::anIndexedPicture() {
    const std::string folder = PropertiesFolder();
    const std::string path = orgtest::WriteJpeg(folder + "grabbed.jpg", 48, 32);
    QVERIFY(GetFilesDB().AddImage(path) > 0);
    // The 5 passed here comes back as "downloaded successfully" in the history, and the 4 in the
    // next call comes back as "error".
    QVERIFY(GetFilesDB().AddHistory(path, "Grabbed", "Web", "https://img.example/p.jpg", "", "", 5, 8, 0, 0));
    QVERIFY(GetFilesDB().AddHistory(path, "Posted", "", "", "", "", 4, 1, 0, 0));
    COVProperties dialog;
    dialog.m_strFilePath = QString::fromStdString(path);
    // OnInitDialog reads the path set just before it, so the path must be in place first.
    dialog.OnInitDialog();
    QCOMPARE(dialog.m_strFileName, QStringLiteral("grabbed.jpg"));
    // The folder is given without its trailing slash.
    QCOMPARE(dialog.m_strFolder, QString::fromStdString(folder.substr(0, folder.size() - 1)));
    QCOMPARE(dialog.m_strImageSize, QStringLiteral("48 * 32"));
    QCOMPARE(dialog.m_strFileSize, QString::number(std::filesystem::file_size(path)));
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                .match(dialog.m_strIndexed)
                .hasMatch());
    QVERIFY(!dialog.m_strCreated.isEmpty());
    // History entries are joined with CRLF; each one is a heading line, its non-empty service and
    // URL lines, and then a blank line.
    const QStringList lines = dialog.m_strHistory.split(QStringLiteral("\r\n"));
    QVERIFY(lines.value(0).startsWith(QStringLiteral("Grabbed:  ")));
    QVERIFY(lines.value(0).endsWith(QStringLiteral(" Result: downloaded successfully")));
    QCOMPARE(lines.value(1), QStringLiteral("Service: Web"));
    QCOMPARE(lines.value(2), QStringLiteral("URL: https://img.example/p.jpg"));
    QCOMPARE(lines.value(3), QString());
    QVERIFY(lines.value(4).startsWith(QStringLiteral("Posted:  ")));
    QVERIFY(lines.value(4).endsWith(QStringLiteral(" Result: error")));
    // The "Posted" entry has an empty service and URL, so its blank separator follows the heading
    // directly.
    QCOMPARE(lines.value(5), QString());
    // in no album
    QCOMPARE(dialog.m_strAlbums, QStringLiteral("Not included"));
    // in an album
    AlbumFileRecord album;
    album.Name = "Trip";
    QVERIFY(GetFilesDB().AddAlbum(album));
    int32_t id = 0;
    QVERIFY(GetFilesDB().GetImageId(path, id));
    QVERIFY(GetFilesDB().AddImageToAlbum(album.Id, id));
    COVProperties again;
    again.m_strFilePath = QString::fromStdString(path);
    again.OnInitDialog();
    // Each album name ends with its own CRLF, so even a single album carries one.
    QCOMPARE(again.m_strAlbums, QStringLiteral("Trip\r\n"));
}

void COVPropertiesQTest::anUnindexedPicture() {
    // the size comes from the frame header; dates, history and albums stay empty
    const std::string path = orgtest::WriteJpeg(PropertiesFolder() + "loose.jpg", 33, 21);
    COVProperties dialog;
    dialog.m_strFilePath = QString::fromStdString(path);
    dialog.OnInitDialog();
    // A file the database doesn't know still gets its dimensions, read from the JPEG itself.
    QCOMPARE(dialog.m_strImageSize, QStringLiteral("33 * 21"));
    QCOMPARE(dialog.m_strFileSize, QString::number(std::filesystem::file_size(path)));
    QCOMPARE(dialog.m_strCreated, QString());
    QCOMPARE(dialog.m_strIndexed, QString());
    QCOMPARE(dialog.m_strHistory, QString());
    QCOMPARE(dialog.m_strAlbums, QString());
    // a name that holds a backslash is one name here
    const std::string odd = orgtest::WriteJpeg(PropertiesFolder() + "a\\b.jpg");
    COVProperties named;
    named.m_strFilePath = QString::fromStdString(odd);
    named.OnInitDialog();
    // On this platform a backslash is an ordinary file-name character, so the path is split only
    // at slashes.
    QCOMPARE(named.m_strFileName, QStringLiteral("a\\b.jpg"));
}

void COVPropertiesQTest::aSparseLargeFile() {
    const std::string path = PropertiesFolder() + "huge.jpg";
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    QVERIFY(fd >= 0);
    // ftruncate makes a 3 GiB file without writing its bytes, so the size path is tested without
    // using the disk space.
    QCOMPARE(::ftruncate(fd, off_t(3) << 30), 0);
    ::close(fd);
    COVProperties dialog;
    dialog.m_strFilePath = QString::fromStdString(path);
    dialog.OnInitDialog();
    QCOMPARE(dialog.m_strFileSize, QStringLiteral("3145728 Kb"));
    // With no frame header to read, the dimensions fall back to zeros instead of being left empty.
    QCOMPARE(dialog.m_strImageSize, QStringLiteral("0 * 0")); // no frame header
}

void COVPropertiesQTest::aMissingFileLeavesEveryFieldEmpty() {
    COVProperties dialog;
    dialog.m_strFilePath = QString::fromStdString(PropertiesFolder() + "gone.jpg");
    dialog.OnInitDialog();
    // Every field built from the file itself stays empty when the file can't be found.
    for (const QString* text : {&dialog.m_strFileName, &dialog.m_strFolder, &dialog.m_strFileSize,
                                &dialog.m_strImageSize, &dialog.m_strCreated, &dialog.m_strAlbums})
        QCOMPARE(*text, QString());
    // an empty path fills nothing either
    COVProperties empty;
    // OnInitDialog with no path set at all must not fill the name either.
    empty.OnInitDialog();
    QCOMPARE(empty.m_strFileName, QString());
}

PV_QTEST_MAIN(COVPropertiesQTest)
#include "COVPropertiesQTest.moc"
