/*
 * Shows a folder's path, file and folder counts, total size and modification time, counting the
 * tree on a worker thread started at the end of the constructor. FolderWalk works through
 * directory descriptors with openat and fstatat, does not follow links inside the tree, and passes
 * totals to a callback at most every 200 ms. Count posts each report to the dialog with
 * platform::PostTo, where OnProgress copies the totals and rewrites the two labels; the final post
 * marks counting done. The destructor sets m_stop and joins the worker, which stops at its next
 * directory entry.
 */
#include "organizer/CFolderPropertiesDlg.h"

#include "app/shell/StringTable.h"
#include "platform/FileNames.h"
#include "platform/ThreadHandover.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Deeper trees than this are not walked further (and count as partly unreadable).
constexpr int kMaxDepth = 256;

class FolderWalk {
public:
    // The stop flag is held by reference, so its owner must outlive the walk.
    FolderWalk(const std::atomic<bool>& stop, std::function<void(const CFolderPropertiesDlg::Totals&)> report)
        : m_stop(stop), m_report(std::move(report)) {}

    // If the top folder cannot be opened, the result is zero totals marked unreadable.
    CFolderPropertiesDlg::Totals Run(const QString& folder) {
        const int fd = ::open(platform::PathBytes(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            m_totals.unreadable = true;
            return m_totals;
        }
        Walk(fd, 0);
        return m_totals;
    }

private:
    // Takes ownership of fd.
    void Walk(int fd, int depth) {
        // On success the descriptor belongs to the DIR and closedir releases it; on failure it is
        // closed here.
        DIR* dir = ::fdopendir(fd);
        if (dir == nullptr) {
            ::close(fd);
            m_totals.unreadable = true;
            return;
        }
        while (const dirent* entry = ::readdir(dir)) {
            // The flag is checked at each entry of every nesting level, so a stop unwinds the
            // whole recursion.
            if (m_stop)
                break;
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            struct stat st {};
            // AT_SYMLINK_NOFOLLOW stats a link itself, so links land in the file branch and add
            // their own size.
            if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                m_totals.unreadable = true;
                continue;
            }
            if (S_ISDIR(st.st_mode)) {
                ++m_totals.folders;
                const int child =
                    ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                // A subfolder is counted even when it cannot be opened or is too deep; both cases
                // only mark the totals unreadable. Example: from depth 255 the child would be 256,
                // so it is not entered.
                if (child < 0 || depth + 1 >= kMaxDepth) {
                    if (child >= 0)
                        ::close(child);
                    m_totals.unreadable = true;
                } else {
                    Walk(child, depth + 1);
                }
            } else {
                ++m_totals.files;
                m_totals.bytes += st.st_size;
            }
            // Reports are throttled after each entry; the final totals come from Run's return
            // value.
            MaybeReport();
        }
        ::closedir(dir);
    }

    void MaybeReport() {
        const auto now = std::chrono::steady_clock::now();
        if (now - m_lastReport < std::chrono::milliseconds(200))
            return;
        m_lastReport = now;
        m_report(m_totals);
    }

    const std::atomic<bool>& m_stop;
    std::function<void(const CFolderPropertiesDlg::Totals&)> m_report;
    CFolderPropertiesDlg::Totals m_totals;
    // Starting the clock at construction delays the first report by 200 ms.
    std::chrono::steady_clock::time_point m_lastReport = std::chrono::steady_clock::now();
};

} // namespace

CFolderPropertiesDlg::CFolderPropertiesDlg(const QString& folder, QWidget* parent)
    : QDialog(parent), m_folder(folder) {
    setObjectName(QStringLiteral("CFolderPropertiesDlg"));
    setWindowTitle(LoadString(IDS_TREE_PROPERTIES_TITLE));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto* path = new QLabel(folder, this);
    path->setTextFormat(Qt::PlainText);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(LoadString(IDS_TREE_PROP_PATH), path);
    m_contents = new QLabel(this);
    m_size = new QLabel(this);
    form->addRow(LoadString(IDS_TREE_PROP_CONTENTS), m_contents);
    form->addRow(LoadString(IDS_TREE_PROP_SIZE), m_size);
    const QDateTime modified = QFileInfo(folder).lastModified();
    form->addRow(LoadString(IDS_TREE_PROP_MODIFIED),
                 new QLabel(QLocale().toString(modified, QLocale::LongFormat), this));
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    // The labels show zero totals with the counting note before the worker starts, and the thread
    // is started last so every member it uses is already set.
    OnProgress(m_totals, false);
    m_worker = std::thread([this] { Count(); });
}

CFolderPropertiesDlg::~CFolderPropertiesDlg() {
    m_stop = true;
    if (m_worker.joinable())
        m_worker.join();
}

// Runs on the worker thread. Each report and the final totals are copied into lambdas posted to
// the dialog; the final post is skipped after a stop, so a closing dialog gets no done update.
void CFolderPropertiesDlg::Count() {
    FolderWalk walk(m_stop, [this](const Totals& totals) {
        platform::PostTo(this, [this, totals] { OnProgress(totals, false); });
    });
    const Totals totals = walk.Run(m_folder);
    if (!m_stop)
        platform::PostTo(this, [this, totals] { OnProgress(totals, true); });
}

// Appends the counting note until done, then the unreadable note if any folder could not be read.
QString CFolderPropertiesDlg::ContentsText() const {
    QString text = LoadString(IDS_TREE_PROP_COUNTS).arg(m_totals.files).arg(m_totals.folders);
    if (!m_done)
        text += QLatin1Char(' ') + LoadString(IDS_TREE_PROP_COUNTING);
    else if (m_totals.unreadable)
        text += QLatin1Char(' ') + LoadString(IDS_TREE_PROP_UNREADABLE);
    return text;
}

// Pairs the locale's rounded size with the exact byte count.
QString CFolderPropertiesDlg::SizeText() const {
    return LoadString(IDS_TREE_PROP_BYTES)
        .arg(QLocale().formattedDataSize(m_totals.bytes), QLocale().toString(qlonglong(m_totals.bytes)));
}

void CFolderPropertiesDlg::OnProgress(Totals totals, bool done) {
    m_totals = totals;
    m_done = done;
    m_contents->setText(ContentsText());
    m_size->setText(SizeText());
}

#include "moc_CFolderPropertiesDlg.cpp"
