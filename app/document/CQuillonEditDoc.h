#pragma once

#include "annotation/CQuillNote.h"
#include "app/document/DocumentHooks.h"
#include "app/document/PictureLoad.h"
#include "app/document/PictureOpenCheck.h"
#include "app/shell/ShareHooks.h"
#include "platform/CMailMessage.h"
#include "platform/FileIdentity.h"
#include "platform/Image.h"

#include <functional>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMainFrame;
class IDocumentView;
class MailSend;
class QAction;

// m_nBatchAnswers bits.
enum BatchAnswerBits : std::uint32_t {
    kBatchOverwriteAll = 0x2,
    kBatchSkipAll = 0x4,
    kBatchMatteYesAll = 0x20,
    kBatchMatteNoAll = 0x40,
    kBatchCancelled = 0x8000,
};

// The one document: a JPEG picture with its annotation, the size and quality it will have when next
// saved, and the sorted JPEG names of its folder for stepping through them.
//
// The editor view reads and changes the public members directly (m_image, m_note, the output size,
// m_bPixelsChanged) and marks the document modified; the document reaches the view only through
// IDocumentView.
class CQuillonEditDoc : public QObject, public IDocumentHost {
    Q_OBJECT
public:
    explicit CQuillonEditDoc(QObject* parent = nullptr);
    ~CQuillonEditDoc() override;

    // The view the document talks to (null: none); the document does not own it.
    void SetView(IDocumentView* view);
    IDocumentView* GetView() const { return m_pView; }
    // Routes the main frame's commands to the document and keeps their enabled state.
    void AttachFrame(CMainFrame* frame);

    // --- IDocumentHost ---------------------------------------------------------------------------
    QWidget* View() override;
    // Offers to save a modified picture first; the picture already open is only activated.
    bool OpenDocumentFile(const QString& path) override;
    // The file checks run at once; the decode runs on a worker and the picture arrives later
    // (openFinished). Opening or closing another picture meanwhile drops it.
    bool BeginOpenDocumentFile(const QString& path) override;
    QString PathName() const override { return m_strPath; }
    void CloseImage() override;
    QString Title() const override;
    // Changes of the picture the user opened; what organizer commands leave in the hidden editor
    // does not count (HasUnsavedChanges).
    bool IsModified() const override { return m_bModified; }
    void SetModified(bool modified) override { SetModifiedFlag(modified); }
    bool SaveDocument() override { return DoFileSave(); }
    void ReloadFromFile() override;
    bool CanClose() override;
    bool SavedCurrent() const override { return m_bSavedCurrent; }
    bool SavedOther() const override { return m_bSavedOther; }
    void ClearSavedFlags() override { m_bSavedCurrent = m_bSavedOther = false; }
    void SetOrganizeMode(bool organize) override;
    void StopTagPresentation() override;
    bool HasFindPanel() const override;
    QString GetFindText() const override;
    void SetFindText(const QString& text, bool force) override;
    void ShowFindPanel(int mode) override;
    void SetFindPanelMode(int mode) override;
    void SetRefreshFind() override;
    void RefreshFind() override;
    void RestoreCaptionState() override;

    // --- opening and closing ---------------------------------------------------------------------
    // Reads the picture and its note. A failure (unreadable, not a JPEG, undecodable) is reported and
    // leaves the open picture, its note and its changes as they were.
    bool OnOpenDocument(const QString& path);
    // A picture is being decoded for BeginOpenDocumentFile.
    bool IsOpening() const { return m_pLoad != nullptr; }
    // A decode dropped by a newer open or a close has not ended yet.
    bool IsDroppedDecodeRunning() const;
    QString OpeningPath() const override { return m_strOpeningPath; }
    bool OnNewDocument();
    // Makes the picture, with an empty note, the document: untitled and modified, so that Save asks
    // for a name (proposing proposedPath). Asks first to save a modified picture; false when that
    // was cancelled or failed, or the picture is empty. (CQuillonEditDocUntitled.cpp)
    bool OpenUntitled(const platform::Image& picture, const QString& proposedPath);
    void OnCloseDocument();
    void OnFileClose();
    // Asks "Save changes to %1?" for a modified picture; false when the user cancels or the save fails.
    bool SaveModified() override;
    // The open picture's file is no longer the one read or written here: another program replaced,
    // rewrote or removed it. False without a file.
    bool OpenFileChanged() const;
    // Our own rewrite of the open picture's file (its comment) leaves it the document's file; call
    // only when OpenFileChanged was false before that rewrite.
    void KeepOpenFile();
    void ApplyTemplateText(const char* text);
    bool HasPicture() const { return !m_image.IsNull(); }
    // In organize mode a change only notes that memory differs from the file (HasUnsavedChanges);
    // the document is not marked modified.
    void SetModifiedFlag(bool modified = true);
    // Memory differs from the file: modified, or changed by an organizer command and not saved.
    bool HasUnsavedChanges() const { return m_bModified || m_bHiddenChanges; }
    // Stops the tags presentation and the folder slide show.
    void DocumentPrologue();

    // --- saving ----------------------------------------------------------------------------------
    // One atomic replacement of the file at path: re-encoded pixels when needed and the packet.
    bool OnSaveDocument(const QString& path);
    bool DoFileSave();
    // Save As with the file dialog.
    bool DoFileSaveAs();
    // Chooses Save As's file instead of the file dialog (empty: cancelled); tests set it, so that
    // no dialog's own listing of the folder decides which file is chosen.
    using SaveAsChooser = std::function<QString(QWidget* parent, const QString& proposed)>;
    static void SetSaveAsChooser(SaveAsChooser chooser);
    // 0 no batch runs; 1 yes; 2 no; -1 cancel. Kind 1: overwrite a read-only file; 2: tags outside mat.
    int AskBatchAnswer(int kind);
    bool ConfirmSaveBeforeShare(bool checkMatWhenUnchanged);
    // True when a save will re-encode the pixels.
    bool NeedsReencode() const;
    // Writes the picture, resampled to the output size and encoded at the output quality, to path (a
    // copy for uploads; the open file is replaced only by a save); the note's display size becomes the
    // output size. False, with nothing written, on failure.
    bool ReencodePicture(const QString& path);

    // --- folder navigation -----------------------------------------------------------------------
    bool BuildFolderFileList(const QString& path);
    bool ListFolderJpegs(QStringList& list) const;
    void FreeFolderList();
    int FindFileInList(const QString& name) const;
    void OnNextImage();
    void OnPrevImage();
    void OnFolderPresentation();
    bool CanStepNext();
    bool CanStepPrev();

    // --- the file itself -------------------------------------------------------------------------
    void OnDeleteImage();
    void OnEditInExternalEditor();
    // The editor's comment dialog for the open picture.
    void OnEditComment();

    // --- help links ------------------------------------------------------------------------------
    void OnHelpHome();
    void OnHelpFeedbackForm();
    void OnHelpFeedbackEmail();
    void OnHelpForum();
    void OnHelpOnlineGalleries();

    // --- mail (CQuillonEditDocMail.cpp) -----------------------------------------------------------
    // Asks merged or tagged, then mails the open picture. One send at a time: while one runs, a new
    // request is refused with a message. The user-interface thread never waits for the mail program.
    void MailCurrentImage();
    // Mails the files, in order, as the attachments of one message (no question, no copies).
    void MailImages(const QStringList& paths);
    void OnSendByMail();
    void OnMailTagged();
    void OnMailMerged();
    // From the start of a send until its end has been handled on the user-interface thread.
    bool IsMailRunning() const { return m_pMail != nullptr; }

    // --- share launchers (CQuillonEditDocShare.cpp) ----------------------------------------------
    // Each makes the picture on disk current and runs its wizard through the installed runner; a
    // cancelled save question, a failed save or a cancelled mat check opens no wizard.
    void OnPublishToBlog();
    // Asks 61275 for an output side over 1024 pixels (No: nothing opens); the outcome goes to the
    // sharing history: a row for a finished or failed run, none for a cancelled one.
    void PublishToBlog();
    void OnFlickrExportImport();
    void OnImportFromFlickr();
    void OnExportImageToFlickr();
    void ExportImageToFlickr();
    void OnExportFolderToFlickr();
    void RunFlickrWizardForFolder(const QString& folder);
    void RunFlickrWizardForSelection(const QStringList* files);
    void OnExportFolderToHtml();
    void ExportFolderToHtml(const QString* folder);
    void ExportSelectionToHtml(const QStringList* files, const QString& label, int kind);
    // Export Image To HTML: the picture's copy and a page of its own, through the installed runner.
    void OnExportImageToHtml();
    void ExportImageToHtml(bool fromOrganizer);
    bool OnShareCommand(int id);
    // Whether a share command whose wizard is installed can run now.
    bool ShareCommandEnabled(int id) const;

    // Runs a document command by id; false for an id the document does not handle.
    bool OnCommand(int id);
    // The enabled state the document gives a command; false when the document does not decide it.
    bool CommandEnabled(int id, bool& enabled);
    void UpdateCommandStates();

    // --- members ---------------------------------------------------------------------------------
    platform::Image m_image;
    std::int32_t m_nOutWidth = 0;
    std::int32_t m_nOutHeight = 0;
    std::int32_t m_nJpegQuality = 0;
    // The JPEG quality the picture in memory carries: 90 for a picture as it was opened, else the
    // quality of this document's last re-encode of it. Replacing its annotation keeps it.
    std::int32_t m_nImageQuality = 90;
    CQuillNote m_note;
    QString m_strPath;
    // What Save As proposes for an untitled picture.
    QString m_strProposedPath;
    QString m_strExportFolder;
    bool m_bSlideShowLoop = false;
    bool m_bSavedCurrent = false;
    bool m_bSavedOther = false;
    bool m_bPixelsChanged = false;
    bool m_bBatch = false;
    bool m_bFolderSlideShow = false;
    // Files of the running folder show that did not open: told once, then passed over.
    QSet<QString> m_slideShowSkipped;
    // The last SaveModified kept the picture (Cancel, or a save that failed).
    bool m_bSaveRefused = false;
    bool m_bSkipCommit = false;
    QString m_szFolder;
    QStringList m_ppszFiles;
    std::int32_t m_nCurrentFile = -1;
    std::uint32_t m_nBatchAnswers = 0;

    int FileCount() const { return static_cast<int>(m_ppszFiles.size()); }
    // How many times a save re-encoded the pixels (for the organizer's progress and tests).
    int ReencodeCount() const { return m_nReencodes; }

signals:
    // The picture, its path or its modified state changed (title and command states follow).
    void documentChanged();
    // A picture started with BeginOpenDocumentFile is open, or failed to open (reported).
    void openFinished(bool opened);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window that owns the document's questions.
    QWidget* Owner() const;
    ShareRequest MakeShareRequest(ShareWizard wizard) const;
    void RecordBlogOutcome(const ShareOutcome& outcome);
    // identity: the file that was read.
    bool ReadPicture(const QString& path, platform::Image& image, CQuillNote& note,
                     platform::FileIdentity& identity, bool report);
    // The checks before a decode: the file is a regular file (told without blocking), opens and is
    // a JPEG.
    bool CheckPictureFile(const QString& path, bool report);
    // Names the file and why it cannot be opened.
    void ReportOpenProblem(const QString& path, const OpenCheck& check);
    // The document takes a picture read aside: sizes, note, index, view.
    void TakePicture(const QString& path, platform::Image image, const CQuillNote& note,
                     const platform::FileIdentity& identity);
    // Drops a decode in flight; its results are ignored when they arrive.
    void CancelOpening();
    void OnPictureDecoded(unsigned generation, PictureLoad::Result& result);
    void ShowOpenNotice();
    // The picture just put in m_image is the document's: saved-state flags, the view brought up to
    // date. unsaved: no file holds these pixels yet (modified, re-encoded by the save).
    void TakeNewPicture(bool unsaved);
    // written and comment: what reading target back gives (the note, the JPEG comment), taken from
    // what was written.
    bool WritePicture(const std::string& target, const std::string& source, bool reencode,
                      CQuillNote& written, std::string& comment);
    // The note's positions are the picture's pixels, and a save records the picture's size with them.
    void NoteToPictureSize();
    bool AskReadOnlyOverwrite(const QString& path);
    // The open file was changed behind the document: IDYES writes the picture over it in full,
    // IDNO saves it under another name, IDCANCEL saves nothing.
    int AskChangedFile(const QString& path);
    // "Failed to save file", the file and the system's reason for the last failed write.
    void ReportSaveFailed(const QString& path);
    // Temporary files left in path's folder by saves that were killed half-way are removed.
    static void RemoveSaveLeftovers(const QString& path);
    // written: the note as the saved file holds it; comment: the comment its row gets.
    // keepThumbnail: the file holds the pixels it held before, so its thumbnail stays.
    void RecordSaved(const QString& path, CQuillNote& written, const std::string& comment,
                     bool keepThumbnail);
    bool StepTo(const QString& target);
    bool StepFailed();
    // The folder show's step after the file at index from of the list taken.
    void SlideShowStep(int from);
    void Changed();

    // Mail: the send in flight and its end (WM_MAIL_DONE).
    void customEvent(QEvent* event) override;
    bool RefuseWhileMailRuns();
    QString MailSubject() const;
    // Starts the send; cacheCopy is the message's own copy under the mail cache (empty: none).
    void StartMail(CMailMessage message, const std::string& cacheCopy);
    void OnMailDone();
    // Mails the open picture (merged: its merged copy); an empty attachment ends it silently.
    void MailPicture(bool merged, bool limitSize);
    // The merged copy moved into the mail cache; empty when none was made (reported when it failed).
    std::string MergedMailAttachment(bool limitSize);
    std::unique_ptr<MailSend> m_pMail;

    // The decode in flight, the ones dropped that may still run (joined when finished or at the end),
    // and the number of the newest, which alone is taken.
    std::unique_ptr<PictureLoad> m_pLoad;
    std::vector<std::unique_ptr<PictureLoad>> m_retiredLoads;
    unsigned m_nLoadGeneration = 0;
    QString m_strOpeningPath;

    IDocumentView* m_pView = nullptr;
    QWidget* m_pViewWidget = nullptr;
    QPointer<CMainFrame> m_pFrame;
    bool m_bModified = false;
    bool m_bOrganizeMode = false;
    bool m_bHiddenChanges = false;
    QString m_strTitlePath;
    int m_nReencodes = 0;
    // The file at m_strPath as the document last read or wrote it.
    platform::FileIdentity m_openedFile;
};

// The program's document, or null.
CQuillonEditDoc* GetEditDocument();

// Installs the document (with the editor view when one is registered) as the program's document.
void InstallEditDocument();
