#pragma once

#include "app/shell/RecentFileList.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class CMainFrame;
class IDocumentHost;
class IOrganizerView;
class SingleInstance;
class VersionCheck;
class QWidget;

// The function type run on the user-interface thread for a worker.
using UiThreadCall = int (*)(std::intptr_t arg);

// The application object: start-up in a fixed order, the single-instance hand-over, calls from
// workers onto the user-interface thread, and what is kept across starts at exit. One exists while
// the program runs (AfxGetApp); it lives on the thread of the QApplication.
class CQuillonEditApp : public QObject {
    Q_OBJECT
public:
    CQuillonEditApp();
    ~CQuillonEditApp() override;

    // args: the command line after the program name. False: the program ends (ExitInstance still runs).
    bool InitInstance(const QStringList& args);
    // Saves what the run keeps; returns the exit code.
    int ExitInstance();

    // Runs fn(arg) on the user-interface thread and returns its result. Callers on other threads are
    // served one at a time; a call from the user-interface thread itself is refused with -1.
    int RunOnUiThread(UiThreadCall fn, std::intptr_t arg);
    int RunOnUiThread(const std::function<int()>& fn);

    // Opens a picture into the document; false when it was not opened.
    bool OpenDocumentFile(const QString& path);
    // Starts opening a picture that decodes off the user-interface thread; false when it will not open.
    bool BeginOpenDocumentFile(const QString& path);

    void OnAppAbout();
    void OnFileOpen();
    // Where the Open dialog starts: the open picture's folder, else the folder of the last picture
    // opened; empty (the working folder) when neither is known.
    QString OpenDialogFolder() const;
    // The picture joins the front of the File menu's recent files (kept at exit).
    void AddToRecentFileList(const QString& path);
    // Opens the recent file at index; one that does not open leaves the list.
    void OnOpenRecentFile(int index);
    const RecentFileList& RecentFiles() const { return m_recentFiles; }
    void OnCheckNewVersion();
    bool MayCheckVersion() const { return m_bMayCheckVersion; }

    CMainFrame* MainFrame() const { return m_pMainFrame; }
    IDocumentHost* Document() const { return m_pDocument; }

    // The single-instance server (null in a run that is not the first copy).
    SingleInstance* Instance() const { return m_pInstance.get(); }

    // Runs the options dialog modally (installed by the options dialog's owner; unset: nothing).
    std::function<void(QWidget* parent)> m_runOptionsDialog;

    std::uint32_t m_nMessageFlags = 0;
    std::uint32_t m_nMessageDefaults = 0;
    bool m_bMayCheckVersion = true;
    QWidget* m_pEditView = nullptr;
    IOrganizerView* m_pOrganizerView = nullptr;

protected:
    bool event(QEvent* e) override;

private:
    bool HandOverToRunningCopy(const QString& file);
    void ConnectHandOver();
    // Hand-overs waiting at most; a repeat of one that waits is served with it.
    static constexpr int kMaxWaitingHandOvers = 64;
    void QueueHandOver(const QString& path);
    // Opens (or, for an empty path, closes on) what second copies handed over, oldest first, one at
    // a time and never under a box or menu: one that is up is waited for.
    void ServeHandOvers();
    void StartVersionCheck();
    void OpenStartPicture();
    void ShowNewVersion(const QString& version);

    std::unique_ptr<SingleInstance> m_pInstance;
    std::unique_ptr<VersionCheck> m_pVersionCheck;
    CMainFrame* m_pMainFrame = nullptr;
    IDocumentHost* m_pDocument = nullptr;
    bool m_bMessagesLoaded = false;
    RecentFileList m_recentFiles;
    // Hand-overs not yet served: pictures, an empty path for a request to close. Those that come
    // before the main window exists are served once it does; on a termination signal they are dropped.
    QStringList m_handOvers;
    bool m_bServingHandOvers = false;
    bool m_bHandOverRetry = false;
    std::mutex m_uiCallLock;
};

// The one application object, or null.
CQuillonEditApp* AfxGetApp();

// True when the file is a regular file starting with 0xFF 0xD8; never waits on a FIFO or device.
bool IsJpegFile(const QString& path);

// The path of the picture the document opened last (kept at exit when "State" is 1).
QString LastDocumentPath();
void SetLastDocumentPath(const QString& path);

// The version text the last check found.
QString NewVersionText();

// "/u", "/fp", the COM switches and the file named on a command line.
bool IsUninstallSwitch(const QStringList& args);
bool IsInstallerSwitch(const QStringList& args);
bool IsComRegistrationSwitch(const QStringList& args);
bool IsEmbeddingSwitch(const QStringList& args);
QString FileToOpen(const QStringList& args);
// The arguments after the program's name, each byte of a name that is not UTF-8 kept (PathText).
QStringList CommandLineArguments(int argc, char** argv);
// The picture a command line names begins decoding at once, before the application object and the
// window exist; the document's open takes that decode over. Called first thing in main.
void StartNamedPictureEarly(int argc, char** argv);

// Day of the year, 0 to 365, local time.
int DayOfYear();
