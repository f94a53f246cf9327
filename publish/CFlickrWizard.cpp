/*
 * Builds the photo-sharing wizard, wires its service client, signs in and routes workers' results.
 * The constructor makes all fourteen pages, then registers either the four current-picture pages
 * (mode 1) or all of them, each under the id equal to its index. After the first show it signs in
 * behind the wait dialog and then activates the current page. Each later page change refits the
 * pages, lays out the buttons and activates the new page one event-loop turn later. Workers start
 * with the client's progress callback aimed at their progress page, and they end by posting the
 * chosen result page back to this thread.
 */
#include "publish/CFlickrWizard.h"

#include "annotation/PathsAndFiles.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/Settings.h"
#include "app/widgets/WizardPageSizes.h"
#include "platform/ThreadHandover.h"
#include "publish/CFlickrAuthorizationDlg.h"
#include "publish/CFlickrExportErrorPage.h"
#include "publish/CFlickrExportFileFinishPage.h"
#include "publish/CFlickrExportFileParamsPage.h"
#include "publish/CFlickrExportFileProgressPage.h"
#include "publish/CFlickrExportParamsPage.h"
#include "publish/CFlickrExportProgressPage.h"
#include "publish/CFlickrExportSucceedPage.h"
#include "publish/CFlickrImportErrorPage.h"
#include "publish/CFlickrImportFinishPage.h"
#include "publish/CFlickrImportImagesPage.h"
#include "publish/CFlickrImportLoginPage.h"
#include "publish/CFlickrImportProgressPage.h"
#include "publish/CFlickrImportSetPage.h"
#include "publish/CFlickrOperationPage.h"
#include "publish/CWaitDlg.h"
#include "publish/FlickrWizardPage.h"
#include "publish/PublishFailureTexts.h"

#include <QAbstractButton>
#include <QMetaObject>
#include <QTimer>

#include <cstdio>

namespace {

// The client's progress callbacks. Data is the page registered with the callback, cast back to
// that page's type.
void MoveImportBar(void* data, int percent) {
    static_cast<CFlickrImportProgressPage*>(data)->SetFilePos(percent);
}

void MoveExportBar(void* data, int percent) {
    static_cast<CFlickrExportProgressPage*>(data)->SetFilePos(percent);
}

void MoveExportFileBar(void* data, int percent) {
    static_cast<CFlickrExportFileProgressPage*>(data)->SetFilePos(percent);
}

} // namespace

CFlickrWizard::CFlickrWizard(const QString& caption, QWidget* parent, int startPage, int mode)
    : QWizard(parent), m_mode(mode) {
    setWindowTitle(caption);
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnStartPage);
    setOption(QWizard::NoCancelButtonOnLastPage);
    button(QWizard::NextButton)->setObjectName(QStringLiteral("next"));
    button(QWizard::BackButton)->setObjectName(QStringLiteral("back"));
    button(QWizard::FinishButton)->setObjectName(QStringLiteral("finish"));
    button(QWizard::CancelButton)->setObjectName(QStringLiteral("2"));

    m_pOperationPage = new CFlickrOperationPage;
    m_pExportParamsPage = new CFlickrExportParamsPage;
    m_pExportProgressPage = new CFlickrExportProgressPage;
    m_pExportSucceedPage = new CFlickrExportSucceedPage;
    m_pExportErrorPage = new CFlickrExportErrorPage;
    m_pImportLoginPage = new CFlickrImportLoginPage;
    m_pImportSetPage = new CFlickrImportSetPage;
    m_pImportImagesPage = new CFlickrImportImagesPage;
    m_pImportProgressPage = new CFlickrImportProgressPage;
    m_pImportFinishPage = new CFlickrImportFinishPage;
    m_pImportErrorPage = new CFlickrImportErrorPage;
    m_pExportFileParamsPage = new CFlickrExportFileParamsPage;
    m_pExportFileProgressPage = new CFlickrExportFileProgressPage;
    m_pExportFileFinishPage = new CFlickrExportFileFinishPage;
    // Each page's position in this array equals its PageId value, which both setPage loops and the
    // delete loop rely on.
    FlickrWizardPage* pages[] = {m_pOperationPage,          m_pExportParamsPage,    m_pExportProgressPage,
                                 m_pExportSucceedPage,      m_pExportErrorPage,     m_pImportLoginPage,
                                 m_pImportSetPage,          m_pImportImagesPage,    m_pImportProgressPage,
                                 m_pImportFinishPage,       m_pImportErrorPage,     m_pExportFileParamsPage,
                                 m_pExportFileProgressPage, m_pExportFileFinishPage};
    if (mode == 1) {
        for (int id :
             {kExportFileParamsPage, kExportFileProgressPage, kExportFileFinishPage, kExportErrorPage})
            setPage(id, pages[id]);
        for (int id = 0; id < 14; ++id) {
            // Pages never registered have no owner, so they are freed here.
            if (!page(id))
                delete pages[id];
        }
        setStartId(kExportFileParamsPage);
    } else {
        for (int id = 0; id < 14; ++id)
            setPage(id, pages[id]);
        // A start page that was not registered falls back to the operation page.
        setStartId(page(startPage) ? startPage : kOperationPage);
    }
    // The workers reach the wizard's worker bodies and ShowResultPage through m_pOwner.
    m_exportThread.m_pOwner = this;
    m_exportFileThread.m_pOwner = this;
    m_importThread.m_pOwner = this;
    connect(this, &QWizard::currentIdChanged, this, [this](int id) {
        FitEveryWizardPage(this);
        UpdateButtons(id);
        // Activation runs after the switch has settled, so a page may open dialogs.
        QTimer::singleShot(0, this, [this, id] {
            // m_ready keeps pages from filling themselves before sign-in. A page already left when
            // the timer fires is not activated.
            if (m_ready && currentId() == id)
                Activate(id);
        });
    });
    InitClient();
}

CFlickrWizard::~CFlickrWizard() {
    // The cancel flag is raised before the workers are killed, so the client's running exchange
    // can end.
    m_cancel = true;
    m_exportThread.Kill();
    m_exportFileThread.Kill();
    m_importThread.Kill();
    // Upload copies are removed only after all three workers have been told to end.
    RemoveUploadCopies();
}

void CFlickrWizard::InitClient() {
    m_flickr.SetAuthCallback(ShowFlickrAuthorization, nullptr);
    // In mode 1 the import progress page was never registered, so no callback is set here. Each
    // Start function points the callback at its own page anyway.
    if (page(kImportProgressPage))
        m_flickr.SetProgressCallback(MoveImportBar, m_pImportProgressPage);
    // The client reads the wizard's own atomic flag, so raising m_cancel from this thread ends its
    // exchange.
    m_flickr.SetCancelFlag(&m_cancel);
    m_strFolder = ReadSettingString("LastImportFolder").toStdString();
    // The fallback gets a trailing slash, because the set page appends "name/" directly to the
    // folder.
    if (m_strFolder.empty()) {
        m_strFolder = GetDocumentsFolder();
        AddTrailingSlash(m_strFolder);
    }
    m_photosToImport.clear();
}

void CFlickrWizard::SetImportOnly() {
    // Only pages still registered are removed and deleted; every pointer is then cleared.
    for (int id :
         {kOperationPage, kExportParamsPage, kExportProgressPage, kExportSucceedPage, kExportErrorPage}) {
        if (QWizardPage* p = page(id)) {
            removePage(id);
            delete p;
        }
    }
    m_pOperationPage = nullptr;
    m_pExportParamsPage = nullptr;
    m_pExportProgressPage = nullptr;
    m_pExportSucceedPage = nullptr;
    m_pExportErrorPage = nullptr;
    setStartId(kImportLoginPage);
}

void CFlickrWizard::StartAtExportParams() {
    if (QWizardPage* p = page(kOperationPage)) {
        removePage(kOperationPage);
        delete p;
        m_pOperationPage = nullptr;
    }
    setStartId(kExportParamsPage);
}

// Returns null for an id with no page, such as one dropped or never registered.
FlickrWizardPage* CFlickrWizard::Page(int id) const {
    return dynamic_cast<FlickrWizardPage*>(page(id));
}

void CFlickrWizard::setVisible(bool visible) {
    // The pages are sized once, on the switch from hidden to shown.
    if (visible && !isVisible())
        FitWizardBeforeFirstShow(this);
    QWizard::setVisible(visible);
}

void CFlickrWizard::showEvent(QShowEvent* e) {
    QWizard::showEvent(e);
    // Later shows, for example after a minimize, do not sign in again.
    if (m_started)
        return;
    m_started = true;
    UpdateButtons(currentId());
    // Sign in once the wizard shows, behind the wait dialog; then the first page fills itself.
    QTimer::singleShot(0, this, [this] {
        // The query's result is not checked: NoteSignInResult keeps the failure text for
        // SignInStatus. m_ready is set either way, so pages fill even when signed out.
        RunQuery(kSignIn);
        NoteSignInResult();
        m_strUserName = m_flickr.GetUserName();
        m_ready = true;
        Activate(currentId());
    });
}

void CFlickrWizard::Activate(int id) {
    if (FlickrWizardPage* p = Page(id))
        p->OnSetActive();
    UpdateButtons(id);
}

void CFlickrWizard::UpdateButtons(int id) {
    FlickrWizardPage* p = Page(id);
    if (!p)
        return;
    QList<QWizard::WizardButton> layout{QWizard::Stretch};
    // Progress pages get Finish and Cancel, result pages only Finish, and every other page Next
    // and Cancel, plus Back unless it is the start page.
    if (p->IsProgressPage()) {
        layout << QWizard::FinishButton << QWizard::CancelButton;
    } else if (p->IsResultPage()) {
        layout << QWizard::FinishButton;
    } else {
        if (id != startId())
            layout << QWizard::BackButton;
        layout << QWizard::NextButton << QWizard::CancelButton;
    }
    setButtonLayout(layout);
}

bool CFlickrWizard::RunQuery(int kind) {
    // One query at a time: the client serves one thread.
    if (m_querying)
        return false;
    // While exec's nested event loop runs, a page activation may call RunQuery again; the flag
    // makes that call return false.
    m_querying = true;
    CWaitDlg dialog(this);
    dialog.m_nQueryKind = kind;
    dialog.m_pWizard = this;
    // Only a dialog ending with 1 counts as success, so a cancel or any other code returns false.
    const bool ok = dialog.exec() == 1;
    m_querying = false;
    return ok;
}

bool CFlickrWizard::SignIn(bool changeUser) {
    if (changeUser)
        m_flickr.Logout();
    // Login is retried until a user name appears or the cancel flag is raised. A false from Login
    // ends the loop, and the name decides the result.
    while (m_flickr.GetUserName().empty() && !m_cancel) {
        if (!m_flickr.Login())
            break;
    }
    return !m_flickr.GetUserName().empty();
}

QString CFlickrWizard::NoteSignInResult() {
    m_strSignInFailure = FlickrSignInFailureText(m_flickr);
    return m_strSignInFailure;
}

QString CFlickrWizard::SignInStatus(const std::string& userName) const {
    const QString status = FlickrWizardPage::StatusText(userName);
    // Signed out with a kept failure gives the status, a newline, then the failure text. When
    // signed in, or with no failure, it gives the status alone.
    return userName.empty() && !m_strSignInFailure.isEmpty() ? status + QLatin1Char('\n') + m_strSignInFailure
                                                             : status;
}

bool CFlickrWizard::LoadSetList() {
    return m_flickr.GetSets();
}

bool CFlickrWizard::LoadPhotosNotInSet() {
    return m_flickr.GetPhotosNotInSet();
}

bool CFlickrWizard::LoadSetPhotos() {
    return m_flickr.GetSetPhotos(m_strSetId);
}

void CFlickrWizard::AddSelectedIndex(int index) {
    // Indexes beyond kMaxImport (1000) are dropped without notice.
    if (int(m_photosToImport.size()) < kMaxImport)
        m_photosToImport.push_back(index);
}

void CFlickrWizard::OpenFolderInOrganizer() {
    if (m_strFolder.empty())
        return;
    CQuillonEditApp* app = AfxGetApp();
    // Without an application or main frame nothing is opened.
    if (CMainFrame* frame = app ? app->MainFrame() : nullptr) {
        const QString folder = QString::fromStdString(m_strFolder);
        frame->ShowFolderInOrganizer(&folder);
    }
}

void CFlickrWizard::StartExportWorker() {
    // Reset so the progress page's nextId uses its default until the worker posts a result.
    m_nResultPage = -1;
    m_flickr.SetProgressCallback(MoveExportBar, m_pExportProgressPage);
    m_exportThread.Start();
}

void CFlickrWizard::StartExportFileWorker() {
    m_nResultPage = -1;
    m_flickr.SetProgressCallback(MoveExportFileBar, m_pExportFileProgressPage);
    m_exportFileThread.Start();
}

void CFlickrWizard::StartImportWorker() {
    m_nResultPage = -1;
    m_flickr.SetProgressCallback(MoveImportBar, m_pImportProgressPage);
    m_importThread.Start();
}

bool CFlickrWizard::IsWorkerRunning() const {
    return m_exportThread.IsRunning() || m_exportFileThread.IsRunning() || m_importThread.IsRunning();
}

void CFlickrWizard::StopWorker(int pageId) {
    // Any id other than the two export progress pages selects the import worker.
    STDThread* worker = pageId == kExportProgressPage       ? static_cast<STDThread*>(&m_exportThread)
                        : pageId == kExportFileProgressPage ? static_cast<STDThread*>(&m_exportFileThread)
                                                            : static_cast<STDThread*>(&m_importThread);
    // The flag is raised only for the join and lowered afterwards, so the client can serve later
    // queries. RequestStop makes Run skip ShowResultPage.
    m_cancel = true;
    worker->RequestStop();
    worker->Join();
    m_cancel = false;
}

void CFlickrWizard::reject() {
    const FlickrWizardPage* p = Page(currentId());
    // On a progress page the worker is stopped and joined before the wizard closes.
    if (p && p->IsProgressPage())
        StopWorker(currentId());
    QWizard::reject();
}

void CFlickrWizard::ShowResultPage(int kind, int result) {
    // These are the import defaults; the two export kinds overwrite both values.
    int progress = kImportProgressPage;
    int target = result ? int(kImportFinishPage) : int(kImportErrorPage);
    if (kind == kFolderExport) {
        progress = kExportProgressPage;
        target = result ? int(kExportSucceedPage) : int(kExportErrorPage);
    } else if (kind == kFileExport) {
        progress = kExportFileProgressPage;
        target = result ? int(kExportFileFinishPage) : int(kExportErrorPage);
    }
    platform::PostTo(this, [this, progress, target] {
        // Runs on the wizard's thread. If the user already left the progress page the result is
        // dropped. Otherwise the progress page's nextId reads m_nResultPage, so it must be set
        // before next().
        if (currentId() != progress)
            return;
        m_nResultPage = target;
        next();
    });
}

#include "moc_CFlickrWizard.cpp"
