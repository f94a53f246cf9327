#include "app/shell/CQuillonEditApp.h"

#include "app/document/DocumentHooks.h"
#include "app/document/PictureLoad.h"
#include "app/document/PictureOpenCheck.h"
#include "app/editor/EditViewPlaceholder.h"
#include "app/shell/AppResources.h"
#include "app/shell/CAboutDlg.h"
#include "app/shell/CDlgInstaller.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CNewVersionDlg.h"
#include "app/shell/COptionsDlg.h"
#include "app/shell/CommandIds.h"
#include "app/shell/InstallSteps.h"
#include "app/shell/OpenPictureDialog.h"
#include "app/shell/OrganizerHooks.h"
#include "app/shell/PhotoIndexOpen.h"
#include "app/shell/Settings.h"
#include "app/shell/SingleInstance.h"
#include "app/shell/StringTable.h"
#include "app/shell/VersionCheck.h"
#include "index/CFilesDB.h"
#include "platform/FileNames.h"
#include "platform/MailCache.h"
#include "platform/QuitOnSignals.h"
#include "platform/ThreadHandover.h"
#include "platform/widgets/BrowserWidget.h"
#include "platform/widgets/PlainText.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <climits>
#include <ctime>
#include <utility>

#include <unistd.h>

namespace {

CQuillonEditApp* g_app = nullptr;

std::mutex& GlobalsLock() {
    static std::mutex lock;
    return lock;
}

QString& LastDocument() {
    static QString path;
    return path;
}

QString& NewVersion() {
    static QString text;
    return text;
}

class NewVersionEvent : public QEvent {
public:
    explicit NewVersionEvent(QString version)
        : QEvent(static_cast<QEvent::Type>(WM_NEW_VERSION_FOUND)), m_version(std::move(version)) {}
    QString m_version;
};

bool SwitchIs(const QString& arg, const char* name) {
    return (arg.startsWith(QLatin1Char('/')) || arg.startsWith(QLatin1Char('-'))) &&
           arg.mid(1).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

} // namespace

CQuillonEditApp* AfxGetApp() {
    return g_app;
}

bool IsJpegFile(const QString& path) {
    return CheckPictureType(platform::PathBytes(path)).problem == OpenProblem::None;
}

QString LastDocumentPath() {
    std::lock_guard lock(GlobalsLock());
    return LastDocument();
}

void SetLastDocumentPath(const QString& path) {
    {
        std::lock_guard lock(GlobalsLock());
        LastDocument() = path;
    }
    // Every picture the document opens joins the recent-file list.
    if (g_app && QThread::currentThread() == g_app->thread())
        g_app->AddToRecentFileList(path);
}

QString NewVersionText() {
    std::lock_guard lock(GlobalsLock());
    return NewVersion();
}

bool IsUninstallSwitch(const QStringList& args) {
    return args.size() == 1 && args[0] == QLatin1String("/u");
}

bool IsInstallerSwitch(const QStringList& args) {
    return args.size() == 1 && args[0] == QLatin1String("/fp");
}

bool IsComRegistrationSwitch(const QStringList& args) {
    // The rest of the command line after a '-' or '/' must be the whole switch.
    const QString line = args.join(QLatin1Char(' '));
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] != QLatin1Char('-') && line[i] != QLatin1Char('/'))
            continue;
        const QString rest = line.mid(i + 1);
        if (rest.compare(QLatin1String("UnregServer"), Qt::CaseInsensitive) == 0 ||
            rest.compare(QLatin1String("RegServer"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool IsEmbeddingSwitch(const QStringList& args) {
    for (const QString& arg : args)
        if (SwitchIs(arg, "Embedding") || SwitchIs(arg, "Automation"))
            return true;
    return false;
}

QString FileToOpen(const QStringList& args) {
    for (const QString& arg : args) {
        if (arg.isEmpty() || arg.startsWith(QLatin1Char('-')) ||
            (arg.startsWith(QLatin1Char('/')) && arg.size() < 4 && !QFileInfo::exists(arg)))
            continue;
        if (QDir::isAbsolutePath(arg))
            return QDir::cleanPath(arg);
        // QDir::currentPath would turn the bytes of a folder name that is not UTF-8 into U+FFFD.
        char folder[PATH_MAX];
        const QString working =
            ::getcwd(folder, sizeof folder) ? platform::PathText(folder) : QDir::currentPath();
        return QDir::cleanPath(working + QLatin1Char('/') + arg);
    }
    return {};
}

QStringList CommandLineArguments(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << platform::PathText(argv[i]);
    return args;
}

void StartNamedPictureEarly(int argc, char** argv) {
    const QStringList args = CommandLineArguments(argc, argv);
    if (IsUninstallSwitch(args) || IsInstallerSwitch(args) || IsComRegistrationSwitch(args) ||
        IsEmbeddingSwitch(args))
        return;
    const QString file = FileToOpen(args);
    if (file.isEmpty())
        return;
    // The window's size as the view will restore it (800 x 600 when none was kept); a maximised
    // window's is not known before the screen is: the view names it when it exists.
    const WindowPlacement placement = ReadWindowPlacement();
    QSize likely = placement.rect.isEmpty() ? QSize(800, 600) : placement.rect.size();
    if (placement.maximized)
        likely = QSize();
    PictureLoad::StartEarly(platform::PathBytes(file), likely);
}

int DayOfYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_yday;
}

CQuillonEditApp::CQuillonEditApp() {
    g_app = this;
    m_runOptionsDialog = RunOptionsDialog;
}

CQuillonEditApp::~CQuillonEditApp() {
    if (m_pVersionCheck)
        m_pVersionCheck->Stop();
    if (g_app == this)
        g_app = nullptr;
}

bool CQuillonEditApp::HandOverToRunningCopy(const QString& file) {
    const QByteArray path = QByteArray::fromStdString(platform::PathBytes(file)) + '\0';
    if (file.isEmpty())
        return SingleInstance::HandOver(SingleInstance::ServerName(), 0, {});
    return SingleInstance::HandOver(SingleInstance::ServerName(), COPYDATA_OPEN_FILE, path);
}

bool CQuillonEditApp::InitInstance(const QStringList& args) {
    // 1-3: bar layout, uninstall, installer's last step.
    ResetBarLayout();
    auto notice = [] {
        platform::ShowPlainMessage(nullptr, QMessageBox::Information, LoadString(AFX_IDS_APP_TITLE),
                                   LoadString(IDS_RUNNING_COPY_NOTICE));
    };
    if (IsUninstallSwitch(args)) {
        RunUninstall(
            notice,
            [] {
                return platform::ShowPlainMessage(
                           nullptr, QMessageBox::Question, LoadString(IDS_UNINSTALL_CAPTION),
                           LoadString(IDS_UNINSTALL_QUESTION), QMessageBox::Yes | QMessageBox::No,
                           QMessageBox::No) == QMessageBox::Yes;
            },
            [] {
                platform::ShowPlainMessage(nullptr, QMessageBox::Information, LoadString(IDS_UNINSTALL_CAPTION),
                                           LoadString(IDS_UNINSTALL_COPY_STAYS));
            });
        return false;
    }
    if (IsInstallerSwitch(args)) {
        RunInstallerLastStep(ExecutablePath(), notice);
        return false;
    }
    // Nothing to register here: the COM switches end the run quietly.
    if (IsComRegistrationSwitch(args))
        return false;

    // 5-6: one copy per user.
    const QString file = FileToOpen(args);
    if (HandOverToRunningCopy(file))
        return false;
    m_pInstance = std::make_unique<SingleInstance>();
    switch (m_pInstance->Listen(SingleInstance::ServerName())) {
    case SingleInstance::ListenResult::Listening:
        break;
    case SingleInstance::ListenResult::OtherCopy:
        return false; // a copy that did not take the file in time: this one ends all the same
    case SingleInstance::ListenResult::Failed:
        m_pInstance.reset(); // runs on without the hand-over rather than not at all
        break;
    }
    // Hand-overs are served from now on, also while the first-run dialog waits for an answer; what
    // comes before the window exists is opened once it does.
    ConnectHandOver();

    // Attachments of mails sent on an earlier day: their mail program has read them long ago.
    platform::CleanMailCache();

    // 7: first run, or today's version check already done.
    const DWORD firstRun = AdvanceFirstRun();
    if (firstRun == 0 || firstRun % 2 == 1) {
        OfferShippedStartPicture();
        RunInstallationSteps();
    }
    if (firstRun % 2 == 1) {
        RunFirstRun(ExecutablePath(), [] {
            CDlgInstaller dialog;
            dialog.exec();
            return FirstRunChoice{dialog.m_bBalloons, dialog.m_bCheckVersion};
        });
    } else if (DWORD(DayOfYear()) == ReadSettingDword(setting::VersionChecked)) {
        m_bMayCheckVersion = false;
    }

    // 8: the photo index.
    OpenPhotoIndex();

    // 10-11: hosted browser pages.
    platform::InstallBrowserHostingDefaults();

    // 12: the recent-file list.
    m_recentFiles.Load();

    if (IsEmbeddingSwitch(args))
        return false;

    // 13, 15-17: the frame with the editor view and the hidden organizer.
    IDocumentHost* document = nullptr;
    if (const DocumentHostFactory& make = GetDocumentHostFactory())
        document = make(nullptr);
    if (!document)
        document = new EditViewPlaceholder;
    m_pDocument = document;
    if (const OrganizerViewFactory& make = GetOrganizerViewFactory())
        m_pOrganizerView = make(nullptr);
    m_pMainFrame = new CMainFrame(document, m_pOrganizerView);
    m_pMainFrame->setAttribute(Qt::WA_DeleteOnClose, false);
    m_pEditView = document->View();
    connect(m_pMainFrame, &CMainFrame::command, this, [this](int id) {
        if (id == ID_APP_ABOUT)
            OnAppAbout();
        else if (id == ID_CHECK_NEW_VERSION)
            OnCheckNewVersion();
        else if (id == ID_FILE_OPEN)
            OnFileOpen();
        else if (id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + m_recentFiles.Size())
            OnOpenRecentFile(id - ID_FILE_MRU_FILE1);
    });
    m_pMainFrame->SetRecentFiles(m_recentFiles.Paths());

    // 18-19: show, then the start picture and the last mode. The picture decodes while the window
    // shows. Pictures handed over meanwhile are opened instead, each as a named one is.
    m_pMainFrame->resize(800, 600);
    m_pMainFrame->show();
    if (!m_handOvers.isEmpty()) {
        // Asked for while the first-run dialog waited: after this copy's own file, in order.
        if (!file.isEmpty())
            m_handOvers.prepend(file);
        ServeHandOvers();
        if (!m_pMainFrame->isVisible())
            return false; // a close request among them was granted
    } else if (!file.isEmpty()) {
        BeginOpenDocumentFile(file);
    } else {
        OpenStartPicture();
    }

    // 20-21.
    if (ReadSettingDword(setting::CheckVersion) != 0)
        StartVersionCheck();
    m_nMessageFlags = ReadSettingDword(setting::MessageFlags);
    m_nMessageDefaults = ReadSettingDword(setting::MessageDefaults);
    m_bMessagesLoaded = true;
    return true;
}

void CQuillonEditApp::ConnectHandOver() {
    if (!m_pInstance)
        return;
    connect(m_pInstance.get(), &SingleInstance::activateRequested, this, [this] {
        if (!m_pMainFrame)
            return;
        // Raising the window beneath a modal box would put it over that box.
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->raise();
            modal->activateWindow();
            return;
        }
        m_pMainFrame->show();
        m_pMainFrame->raise();
        m_pMainFrame->activateWindow();
    });
    connect(m_pInstance.get(), &SingleInstance::openRequested, this, [this](const QString& path) {
        QueueHandOver(path);
        ServeHandOvers();
    });
    connect(m_pInstance.get(), &SingleInstance::closeRequested, this, [this] {
        QueueHandOver(QString());
        // One that cannot wait is refused at once, so its sender does not wait on; a program that is
        // ending answers by ending.
        if (!m_handOvers.contains(QString()) && !platform::TerminationRequested())
            m_pInstance->AnswerCloseRequests(false);
        ServeHandOvers();
    });
}

void CQuillonEditApp::QueueHandOver(const QString& path) {
    // A path already waiting is served once; beyond the bound a record is refused.
    if (platform::TerminationRequested() || m_handOvers.contains(path) ||
        m_handOvers.size() >= kMaxWaitingHandOvers)
        return;
    m_handOvers << path;
}

void CQuillonEditApp::ServeHandOvers() {
    if (!m_pMainFrame || m_bServingHandOvers)
        return;
    // Under a box or menu the picture it is about would change beneath it; its loop would also run
    // the next open inside this one.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
        if (!m_bHandOverRetry) {
            m_bHandOverRetry = true;
            QTimer::singleShot(100, this, [this] {
                m_bHandOverRetry = false;
                ServeHandOvers();
            });
        }
        return;
    }
    m_bServingHandOvers = true;
    const bool served = !m_handOvers.isEmpty();
    while (!m_handOvers.isEmpty()) {
        // The program is ending: what waits is dropped.
        if (platform::TerminationRequested()) {
            m_handOvers.clear();
            break;
        }
        const QString path = m_handOvers.takeFirst();
        if (!path.isEmpty()) {
            m_pMainFrame->OnCopyData(path);
            continue;
        }
        m_pMainFrame->close();
        const bool closing = !m_pMainFrame->isVisible();
        if (m_pInstance)
            m_pInstance->AnswerCloseRequests(closing);
        if (closing) {
            m_handOvers.clear();
            break;
        }
    }
    m_bServingHandOvers = false;
    // The user has just answered a box about this, or is waiting for the picture handed over.
    if (served)
        m_pMainFrame->TakeBackFocus();
}

void CQuillonEditApp::OpenStartPicture() {
    const DWORD state = ReadSettingDword(setting::State);
    const QString start = ReadSettingString(setting::File);
    const bool exists = !start.isEmpty() && QFileInfo(start).isFile();
    if (exists && state != 0) {
        BeginOpenDocumentFile(start);
    } else if (!exists && state == 2) {
        const QString text = LoadString(IDS_DEFAULT_FILE_MISSING).replace(QStringLiteral("%s"), start);
        if (platform::ShowPlainMessage(m_pMainFrame, QMessageBox::Question,
                                       LoadString(IDS_DEFAULT_FILE_MISSING_CAPTION), text,
                                       QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
            if (m_runOptionsDialog)
                m_runOptionsDialog(m_pMainFrame);
            if (ReadSettingDword(setting::State) != 0 && !ReadSettingString(setting::File).isEmpty())
                BeginOpenDocumentFile(ReadSettingString(setting::File));
        }
    }
    // Organize mode remembers the picture it leaves, also one still decoding.
    if (ReadSettingDword(setting::MainState) == 1)
        m_pMainFrame->OnSwitchMode();
}

int CQuillonEditApp::ExitInstance() {
    if (m_pVersionCheck)
        m_pVersionCheck->Stop();
    // A start-up decode no document took (the file went to a running copy, or the start ended early).
    PictureLoad::DropEarly();
    const QString last = LastDocumentPath();
    if (ReadSettingDword(setting::State) == 1 && !last.isEmpty())
        WriteSettingString(setting::File, last);
    if (m_bMessagesLoaded) {
        WriteSettingDword(setting::MessageFlags, m_nMessageFlags);
        WriteSettingDword(setting::MessageDefaults, m_nMessageDefaults);
    }
    if (m_pMainFrame)
        m_recentFiles.Save();
    m_pInstance.reset();
    delete m_pMainFrame;
    m_pMainFrame = nullptr;
    // A document that is not itself a widget of the frame goes with the frame.
    if (auto* object = dynamic_cast<QObject*>(m_pDocument); object && !object->isWidgetType())
        delete m_pDocument;
    m_pDocument = nullptr;
    m_pEditView = nullptr;
    // The index's workers end while the rest of the program is still there for them.
    GetFilesDB().EndWorkers();
    return 0;
}

int CQuillonEditApp::RunOnUiThread(UiThreadCall fn, std::intptr_t arg) {
    if (!fn)
        return -1;
    return RunOnUiThread([fn, arg] { return fn(arg); });
}

int CQuillonEditApp::RunOnUiThread(const std::function<int()>& fn) {
    // Waiting on itself would never end.
    if (QThread::currentThread() == thread())
        return -1;
    std::lock_guard lock(m_uiCallLock);
    return platform::RunAndWait(this, fn);
}

bool CQuillonEditApp::OpenDocumentFile(const QString& path) {
    if (!m_pDocument)
        return false;
    const bool opened = m_pDocument->OpenDocumentFile(path);
    if (m_pMainFrame) {
        m_pMainFrame->UpdateEditTitle();
        m_pMainFrame->UpdateCommandStates();
    }
    return opened;
}

bool CQuillonEditApp::BeginOpenDocumentFile(const QString& path) {
    if (!m_pDocument)
        return false;
    const bool started = m_pDocument->BeginOpenDocumentFile(path);
    if (m_pMainFrame) {
        m_pMainFrame->UpdateEditTitle();
        m_pMainFrame->UpdateCommandStates();
    }
    return started;
}

QString CQuillonEditApp::OpenDialogFolder() const {
    const QString current = m_pDocument ? m_pDocument->PathName() : QString();
    const QString last = current.isEmpty() ? LastDocumentPath() : current;
    if (last.isEmpty())
        return {};
    // Through the bytes: QFileInfo cannot name a folder whose name is not UTF-8.
    const qsizetype slash = last.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash <= 0 ? QStringLiteral("/") : last.left(slash);
    return platform::IsFolderAt(folder) ? folder : QString();
}

void CQuillonEditApp::OnFileOpen() {
    OpenPictureDialog dialog(m_pMainFrame, OpenDialogFolder());
    if (dialog.exec() == QDialog::Accepted && !dialog.SelectedPath().isEmpty())
        OpenDocumentFile(dialog.SelectedPath());
}

void CQuillonEditApp::AddToRecentFileList(const QString& path) {
    m_recentFiles.Add(path);
    if (m_pMainFrame)
        m_pMainFrame->SetRecentFiles(m_recentFiles.Paths());
}

void CQuillonEditApp::OnOpenRecentFile(int index) {
    if (index < 0 || index >= m_recentFiles.Paths().size())
        return;
    // An entry that no longer opens leaves the list, as the open has already said why.
    const QString path = m_recentFiles.Paths()[index];
    if (!OpenDocumentFile(path)) {
        m_recentFiles.Remove(static_cast<int>(m_recentFiles.Paths().indexOf(path)));
        if (m_pMainFrame)
            m_pMainFrame->SetRecentFiles(m_recentFiles.Paths());
    }
}

void CQuillonEditApp::OnAppAbout() {
    CAboutDlg dialog(m_pMainFrame);
    dialog.exec();
}

void CQuillonEditApp::StartVersionCheck() {
    if (!m_pVersionCheck) {
        m_pVersionCheck = std::make_unique<VersionCheck>([this](const QString& version) {
            {
                std::lock_guard lock(GlobalsLock());
                NewVersion() = version;
            }
            QCoreApplication::postEvent(this, new NewVersionEvent(version));
        });
    }
    m_pVersionCheck->Start();
}

void CQuillonEditApp::OnCheckNewVersion() {
    StartVersionCheck();
    m_bMayCheckVersion = false;
    if (m_pMainFrame)
        m_pMainFrame->UpdateCommandStates();
}

void CQuillonEditApp::ShowNewVersion(const QString& version) {
    CNewVersionDlg dialog(m_pMainFrame);
    dialog.m_strVersion = version;
    dialog.exec();
}

bool CQuillonEditApp::event(QEvent* e) {
    if (e->type() == static_cast<QEvent::Type>(WM_NEW_VERSION_FOUND)) {
        ShowNewVersion(static_cast<NewVersionEvent*>(e)->m_version);
        return true;
    }
    return QObject::event(e);
}

#include "moc_CQuillonEditApp.cpp"
