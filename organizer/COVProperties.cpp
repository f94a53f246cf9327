/*
 * Fills the read-only properties dialog for the file at m_strFilePath. OnInitDialog takes what it
 * can from the photo index (sizes, dates, albums), falls back to the file itself for the picture
 * size and byte count, builds the history text from the index's history rows, and ShowTexts then
 * copies the string members into the controls. exec runs OnInitDialog once before showing the
 * dialog, so a caller sets m_strFilePath first.
 */
#include "organizer/COVProperties.h"

#include "organizer/InfoPaneTexts.h"

#include "annotation/DisplayText.h"
#include "app/shell/StringTable.h"
#include "index/CFilesDB.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/Image.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The frame header lies before the picture data; this much of the file holds it in practice.
constexpr size_t kHeaderBytes = 1 << 20;

// Index strings are UTF-8; DisplayTextFromUtf8 turns them into the text shown.
QString Shown(const std::string& text) {
    return QString::fromStdString(DisplayTextFromUtf8(text));
}

// The picture size from the JPEG's frame header; 0 x 0 when it has none.
QSize HeaderSize(const std::string& path) {
    // Reads at most kHeaderBytes from the start of the file; a file that ends sooner simply gives
    // fewer bytes.
    const int fd = platform::OpenRegularFile(path);
    if (fd < 0)
        return {0, 0};
    std::string bytes(kHeaderBytes, '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        // End of file and read errors both stop the loop; the bytes read so far are still parsed.
        if (n <= 0)
            break;
        got += size_t(n);
    }
    ::close(fd);
    // Trims the zero fill so the parser sees only the bytes actually read.
    bytes.resize(got);
    QSize size;
    if (!platform::Image::ReadJpegSize(bytes, size))
        return {0, 0};
    return size;
}

// The size of a file that opens for reading; false when it does not.
bool FileSize(const std::string& path, std::uint64_t& size) {
    const int fd = platform::OpenRegularFile(path);
    if (fd < 0)
        return false;
    struct stat info {};
    const bool ok = ::fstat(fd, &info) == 0;
    ::close(fd);
    // A failed fstat reports size 0 together with false.
    size = ok ? std::uint64_t(info.st_size) : 0;
    return ok;
}

} // namespace

COVProperties::COVProperties(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("COVProperties"));
    setWindowTitle(LoadString(IDS_OVP_TITLE));
    auto* form = new QFormLayout(this);
    auto line = [this](const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setReadOnly(true);
        return edit;
    };
    auto box = [this](const char* name) {
        auto* edit = new QPlainTextEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setReadOnly(true);
        edit->setMinimumHeight(70);
        return edit;
    };
    m_pName = line("FileName");
    m_pFolder = line("Folder");
    m_pSize = line("FileSize");
    m_pImageSize = line("ImageSize");
    m_pCreated = line("Created");
    m_pIndexed = line("Indexed");
    m_pHistory = box("History");
    m_pAlbums = box("Albums");
    form->addRow(LoadString(IDS_OVP_FILE_NAME), m_pName);
    form->addRow(LoadString(IDS_OVP_FOLDER), m_pFolder);
    form->addRow(LoadString(IDS_OVP_FILE_SIZE), m_pSize);
    form->addRow(LoadString(IDS_OVP_IMAGE_SIZE), m_pImageSize);
    form->addRow(LoadString(IDS_OVP_CREATED), m_pCreated);
    form->addRow(LoadString(IDS_OVP_ADDED), m_pIndexed);
    form->addRow(LoadString(IDS_OVP_HISTORY), m_pHistory);
    form->addRow(LoadString(IDS_OVP_ALBUMS), m_pAlbums);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(LoadString(IDS_OVP_CLOSE), QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    form->addRow(buttons);
    resize(460, 420);
}

// Up to 32768 the exact byte count is shown; above it whole kilobytes, truncated: 40000 bytes
// gives 40000 / 1024 = 39, shown as "39 Kb".
QString COVProperties::SizeText(std::uint64_t bytes) {
    if (bytes <= 32768)
        return QString::number(bytes);
    return QString::number(bytes / 1024) + QStringLiteral(" Kb");
}

QString COVProperties::ResultText(int result) {
    static const unsigned texts[] = {IDS_OVP_RESULT_SUCCESS,  IDS_OVP_RESULT_CANCELED, IDS_OVP_RESULT_LOGIN,
                                     IDS_OVP_RESULT_REJECTED, IDS_OVP_RESULT_ERROR,    IDS_OVP_RESULT_DOWNLOADED};
    // Only results 0 to 5 have a text, e.g. 2 gives the login text; -1 or 6 give an empty string,
    // so the history line shows no result.
    return result >= 0 && result < 6 ? LoadString(texts[result]) : QString();
}

int COVProperties::exec() {
    // Fills the texts only on the first exec, so the file and the index are read once per dialog.
    if (!m_bInitialised)
        OnInitDialog();
    return QDialog::exec();
}

void COVProperties::OnInitDialog() {
    m_bInitialised = true;
    // With no path every field stays empty.
    if (m_strFilePath.isEmpty())
        return;
    // names here may hold a backslash: only '/' separates
    const qsizetype slash = m_strFilePath.lastIndexOf(QLatin1Char('/'));
    // "/photos/a.jpg" gives name "a.jpg" and folder "/photos"; a path without '/' is all name and
    // no folder, and "/a.jpg" gives an empty folder.
    const QString fileName = slash < 0 ? m_strFilePath : m_strFilePath.mid(slash + 1);
    const QString folder = slash < 0 ? QString() : m_strFilePath.left(slash);
    const std::string path = platform::PathBytes(m_strFilePath);

    CFilesDB& index = GetFilesDB();
    ImageRecord image;
    image.FilePath = path;
    // FindImage looks the record up by FilePath and, when found, fills the rest of image,
    // including the ROWID used for the albums.
    const bool indexed = index.FindImage(image);
    int width = 0;
    int height = 0;
    std::uint64_t size = 0;
    QString created;
    QString added;
    if (indexed) {
        width = image.SizeW;
        height = image.SizeH;
        // A stored size of zero or less counts as unknown, which makes the file itself be asked
        // below.
        size = image.FileSize > 0 ? std::uint64_t(image.FileSize) : 0;
        created = DateText(image.FileDate);
        added = DateText(image.IndexDate);
    }
    // The index's size is trusted only when both sides are non-zero; otherwise the JPEG header
    // decides, and a file without one shows "0 * 0".
    if (!indexed || width == 0 || height == 0) {
        const QSize header = HeaderSize(path);
        width = header.width();
        height = header.height();
    }
    // The file is opened only when the index gave no byte count, so an indexed file with a size is
    // shown even if it cannot be opened.
    if (size == 0 && !FileSize(path, size))
        return; // a file that does not open leaves every field empty

    m_strFileName = fileName;
    m_strFolder = folder;
    m_strFileSize = SizeText(size);
    m_strImageSize = QString::asprintf("%d * %d", width, height);
    m_strCreated = created;
    m_strIndexed = added;
    std::vector<HistoryRecord> history;
    index.GetHistory(path, history);
    for (const HistoryRecord& row : history) {
        // Each history entry is the action, ":  ", the date and the result text, then optional
        // Service and URL lines, then a blank line separating entries.
        m_strHistory += Shown(row.Action) + QStringLiteral(":  ") + DateText(row.ActionDate) +
                        ResultText(row.Result) + QStringLiteral("\r\n");
        if (!row.Service.empty())
            m_strHistory += QStringLiteral("Service: ") + Shown(row.Service) + QStringLiteral("\r\n");
        if (!row.Url.empty())
            m_strHistory += QStringLiteral("URL: ") + Shown(row.Url) + QStringLiteral("\r\n");
        m_strHistory += QStringLiteral("\r\n");
    }
    // Albums are shown only for indexed files; a failed lookup or an empty list shows the
    // not-included text.
    if (indexed) {
        std::string names;
        m_strAlbums = index.GetImageAlbumNames(image.ROWID, names) && !names.empty() ? Shown(names)
                                                                                      : LoadString(IDS_OVP_NOT_INCLUDED);
    }
    ShowTexts();
}

void COVProperties::ShowTexts() {
    m_pName->setText(m_strFileName);
    m_pFolder->setText(m_strFolder);
    m_pSize->setText(m_strFileSize);
    m_pImageSize->setText(m_strImageSize);
    m_pCreated->setText(m_strCreated);
    m_pIndexed->setText(m_strIndexed);
    m_pHistory->setPlainText(m_strHistory);
    m_pAlbums->setPlainText(m_strAlbums);
}

#include "moc_COVProperties.cpp"
