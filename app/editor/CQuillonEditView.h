#pragma once

#include "annotation/CQuillNote.h"
#include "annotation/PresentationStep.h"
#include "app/boxes/AnnotationOwner.h"
#include "app/boxes/CAnnotationEdit.h"
#include "app/boxes/CAutoFont.h"
#include "app/boxes/Geometry.h"
#include "app/document/DocumentView.h"
#include "app/editor/CMatte.h"
#include "app/editor/ReducedPicture.h"
#include "app/widgets/CMemDC.h"
#include "platform/Image.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CCustomColorsDlg;
class CEVFindDlg;
class CMainFrame;
class CQuillonEditDoc;
class QDialog;
class QLabel;
class QMenu;
class QPainter;
class QPrinter;

// The editor: the document's picture scaled by the zoom and centred in a scrollable canvas that
// leaves room for the mat, with the tags, regions, callouts, caption and grid drawn over it.
//
// Coordinates: picture pixels (the note's storage), display units (picture pixels times the zoom;
// boxes, regions and the mat are relative to the picture's top-left corner), canvas (display units
// plus m_ptImageOrigin) and client (canvas minus the scroll position).
class CQuillonEditView : public QAbstractScrollArea, public AnnotationOwner, public IDocumentView {
    Q_OBJECT
public:
    explicit CQuillonEditView(CQuillonEditDoc* document, QWidget* parent = nullptr);
    ~CQuillonEditView() override;

    CQuillonEditDoc* GetDocument() const { return m_pDoc; }
    bool HasPicture() const;
    // Runs once, when the view first shows (or earlier when called).
    void OnInitialUpdate();

    // --- AnnotationOwner -------------------------------------------------------------------------
    QPoint ImageOrigin() const override { return m_ptImageOrigin; }
    const CAutoFont& TagFont() const override { return m_fontTag; }
    const CAutoFont& CaptionFont() const override { return m_fontCaption; }
    COLORREF TagBackColor() const override { return m_crTagBack; }
    COLORREF TagTextColor() const override { return m_crTagText; }
    COLORREF CaptionBackColor() const override { return m_crCaptionBack; }
    COLORREF CaptionTextColor() const override { return m_crCaptionText; }
    COLORREF CalloutColor() const override { return m_crCallout; }
    bool HideLinks() const override { return m_bHideLinks; }
    bool Balloons() const override { return m_bBalloons; }
    bool ZigzagCallouts() const override { return m_bZigzagCallouts; }
    bool TransparentTags() const override { return m_bTransparentTags; }
    bool TransparentCaption() const override { return m_bTransparentCaption; }
    bool ShowRegions() const override { return m_bShowRegions; }
    bool ShowAllRegions() const override { return m_bShowAllRegions; }
    bool PresentationRunning() const override { return m_bPresentation; }
    QPoint ScrollPosition() const override;
    QWidget* OwnerWindow() override { return viewport(); }
    // An empty area repaints the whole client area.
    void InvalidateArea(const QRegion& area) override;
    void SetDocumentModified() override;
    bool SetViewCursor(Qt::CursorShape shape) override;
    void OnEditorTextChanged() override;
    void OnEditorEscape() override;
    void OnEditorFocusLost() override;

    // --- IDocumentView ---------------------------------------------------------------------------
    QWidget* Widget() override { return this; }
    void CommitTagsToNote() override;
    void StopTagPresentation() override;
    void SetSlideShowTimer(bool on) override;
    void OnDocumentUpdated() override { OnUpdate(); }
    void OnPictureReencoded() override;
    void ShowNoPicture() override;
    void ShowPreview(const QImage& preview, QSize fullSize, QRect part) override;
    bool ShowsFitted() const override { return m_bFitScreen; }
    void OnPictureOpened() override;
    void ClearPresentationSteps() override;
    void OnReload() override;
    void AdoptTemplateNote() override;
    void ResetMatteToPicture(int width, int height) override;
    void SaveWindowPlacement() override;
    void SetOrganizeMode(bool organize) override { m_bOrganizeMode = organize; }

    // --- geometry --------------------------------------------------------------------------------
    QSize GetDisplayedImageSize() const;
    IntRect GetCanvasRect() const;
    IntRect GetCanvasRectAtLeastClient() const;
    void RecalcLayout();
    bool IsBoxVisible(int index) const;
    IntRect GetAnnotationBounds() const;
    QString GetStatusText() const;
    void UpdateStatusText();
    void RestoreWindowPlacement();
    QString GetDocumentPath() const;
    // Sets the zoom (refused outside its bounds) and brings note, mat, boxes and layout up to date.
    bool SetZoom(float zoom);
    void OnZoomIn();
    void OnZoomOut();
    void OnRealSize();
    void OnFitScreen();
    void OnShowMatte();

    // --- painting and printing -------------------------------------------------------------------
    // Paints the visible canvas rectangle; the painter draws in canvas coordinates.
    void PaintEditor(QPainter& dc, const IntRect& visible);
    void DrawGrid(QPainter& dc, int x, int y, int w, int h);
    // A preview is shown while the document's picture decodes.
    bool HasPreview() const { return !m_preview.isNull(); }
    // Where the full picture will show (canvas), at fit or at the zoom; the preview shows its part
    // of it.
    QRect PreviewRect() const;
    void InvalidateBox(int index);
    // The client area as the next paint shows it.
    QImage RenderClient();
    // Prints the picture, its mat and annotation on one page; false when nothing was printed. A
    // changed picture is saved first, after a question; within one print or preview the question
    // is asked once and its answer holds for every page the job draws.
    bool OnPrint(QPrinter* printer);
    void OnFilePrint();
    void OnFilePrintPreview();
    // What a merged output paints: the mat in output pixels (relative to the picture), the picture's
    // size there, and boxes built from the note at that size. All of it comes from picture pixels, so
    // nothing depends on the zoom of the view.
    struct MergedScene {
        IntRect out;
        QSize picture;
        std::vector<CAnnotationEdit> boxes;
    };
    // The scene at scale output pixels per picture pixel; its rectangle is empty without a picture or
    // above MergedSizeAllowed.
    MergedScene MakeMergedScene(double scale);
    // The mat in picture pixels: the note's own numbers, whatever the zoom.
    IntRect MatteInPicturePixels();
    // The mat area with the picture (else the key colour) and the annotation drawn in, at scale
    // output pixels per picture pixel. Null without a picture or above MergedSizeAllowed.
    QImage RenderMerged(double scale, bool drawAnnotation = true, bool drawPicture = true);
    // The output rectangle of RenderMerged at scale; empty when it may not be made.
    IntRect MergedRect(double scale);
    // Rows top.. of the scene's rendering, painted into rows (as wide as its rectangle).
    void PaintMergedRows(QImage& rows, int top, MergedScene& scene, bool drawAnnotation, bool drawPicture);

    // --- boxes and the note ----------------------------------------------------------------------
    // Adds a tag to the note; a packet that would grow too large refuses it (false) and the user is
    // told so on the user-interface thread.
    bool AddTagToNote(const TagInfo& tag);
    // Tells the user, on the user-interface thread, that the note's packet reached its size limit.
    void WarnIfPacketTooLarge(NoteStatus status);
    int BoxToTagIndex(int index) const;
    void CommitBoxToNote(int index);
    void ResizeBoxesToFont(int which);
    bool HasTags() const;
    bool HasRegions(bool sizedOnly) const;
    void SelectBox(int index);
    void MoveSelectedBox(int dx, int dy);
    void RemeasureBox(int index);
    void LoadFontsAndColors(bool keepPictureValues);
    // Call after m_boxes grew or shrank: each region learns its box's new address.
    void AttachBoxRegions();

    // --- refresh from the document ---------------------------------------------------------------
    void LoadTagsFromNote();
    void ReloadImage(bool keepAnnotation);
    void OpenImageOrReload(const QString& path);
    void OnUpdate();

    // --- command states, tips, slide show --------------------------------------------------------
    // Every command's state decided anew: the frame's whole pass while the frame shows this view in
    // edit mode, else the view's own rules.
    void UpdateCommandStates();
    void UpdateBalloonTips();
    void StopSlideShow();
    // One step of the folder slide show: the document's Next Image, keeping the show running.
    void OnSlideShowTick();
    void CommandPrologue();
    int FindStep(int n) const;
    int ApplyStepVisibility();
    void OnTipLinkClicked();
    // Runs a command of the view; false for an id the view does not handle.
    bool OnCommand(int id);

    struct TipTool {
        IntRect rect; // canvas coordinates
        QString text;
    };
    const std::vector<TipTool>& TipTools() const { return m_tipTools; }
    QLabel* TipWindow() const { return m_tipWindow; }
    void ShowTipAt(QPoint clientPoint);

    // --- tag commands ----------------------------------------------------------------------------
    void OnAddTag();
    // Adds a tag at (x, y) with the text (the new-tag text when null) and opens its editor.
    bool AddTagAt(int x, int y, const QString* text);
    void OnCopyTag();
    void OnPasteTag();
    void OnDeleteKey(bool updateFindPanel);
    void OnDeleteTag();
    void OnDeleteAll();
    void OnNextTag();
    void OnPrevTag();
    // Qt::Key_Up, Key_Down, Key_Left or Key_Right.
    void OnMoveTag(int key);
    void OnEditTag();
    void OnCancelEdit();
    void OnEndEdit();
    void OnShowCaption();
    void OnCreateCallout();
    void OnActivateRegion();
    void OnDeleteCallout();
    void OnSnapTagToGrid();
    void OnSnapRegionToGrid();
    void RestoreCaptionState() override;
    // The grid step as drawn at the current zoom; 0 while no grid snaps.
    int SnapStep() const;

    // --- mouse and context menu ------------------------------------------------------------------
    void OnLButtonDown(QPoint client);
    void OnLButtonUp(QPoint client);
    void OnEditorButtonUp(Qt::KeyboardModifiers modifiers, QPoint point) override;
    // The context menu for a click at the client point; each item's data is its command id (0 for
    // a separator, -1 for the colour submenu).
    std::unique_ptr<QMenu> BuildContextMenu(QPoint client);
    void OnContextMenu(QPoint client, QPoint global);

    // --- display and style -----------------------------------------------------------------------
    void OnShowTags();
    void OnShowRegions();
    void OnShowAllRegions();
    void OnShowHideAll();
    void OnShowTagsAsBalloons();
    // One of the five colour commands; false when the picker was cancelled.
    bool OnPickColor(int id);
    void OnShowTips();

    // --- mat -------------------------------------------------------------------------------------
    void OnResetMatte();
    void OnAutoResizeMatte();
    bool CheckTagsInsideMatte(MatteCheck caller) override;

    // --- rotate and resize -----------------------------------------------------------------------
    // Turns the picture a quarter left or right; large pictures turn on a worker while the view waits.
    void OnRotate(bool left);
    bool IsBusy() const { return m_bBusy; }
    void OnResizeImage();

    // --- find ------------------------------------------------------------------------------------
    bool HasFindPanel() const override { return m_pFindPanel != nullptr; }
    QString GetFindText() const override;
    void SetFindText(const QString& text, bool force) override;
    void ShowFindPanel(int mode) override;
    void SetFindPanelMode(int mode) override;
    void SetRefreshFind() override { m_bRefreshFind = true; }
    void RefreshFind() override;
    void ShowFindPanelIfTags();
    void PositionFindPanel();
    void ResetFindPanel();
    void ClearFindMarks(bool resetMode);
    int FindAllInTags(const QString& text, unsigned flags);
    int FindNextInTags(const QString& text, unsigned flags);
    void OnFindTags();
    CEVFindDlg* FindPanel() const { return m_pFindPanel; }

    // Commands of the editing groups; false for an id none of them handles.
    bool OnEditingCommand(int id);
    static bool IsEditingCommand(int id);
    void UpdateEditingCommandStates();
    // Every modal dialog of the editing commands runs through here; tests answer them.
    using DialogRunner = std::function<int(QDialog&)>;
    static void SetDialogRunner(DialogRunner runner);
    static int RunDialog(QDialog& dialog);

    // The caption text of the open picture; empty without one.
    QString GetCaptionText() const;

    // --- regions, tag XML, templates, help and options ------------------------------------------
    // (CQuillonEditViewRegions.cpp, ...TagXml.cpp, ...Templates.cpp, ...Help.cpp)
    // Whether the file at path may be written: 0 no file there, 2 write it (it is replaced in one
    // step; nothing is deleted), 1 skip it, 3 cancel the export, -1 a read-only file that could not be
    // made writable. Asks the overwrite question unless overwrite is set or answer already holds
    // Overwrite All or Skip All; answer keeps the button chosen, so it carries over to later calls.
    int PrepareTargetFile(const QString& path, bool overwrite, int& answer);
    // Writes each sized tag region as "Region_<box index>.jpg" into folder: the region's piece of the
    // picture in picture pixels (the same at any zoom), with the tag's text as its caption. With
    // written, a copy of the picture comes first (never over the picture itself) and every file
    // written is appended. answer (may be null) carries the overwrite answers in and out. Returns
    // the number of region files written; 0 after a cancel (files written stay).
    // User-interface thread only; the gallery's worker reaches it through RunOnUiThread.
    int ExportRegions(const QString& folder, bool overwrite, QStringList* written, int* answer);
    // Command 32931: the folder question, then the regions into that folder.
    void OnExportRegions();
    // Command 32802: the shipped help page in the desktop's browser; a message when it is missing.
    void OnHelp();
    // Command 32797: the options dialog with the view's grid.
    void OnOptions();
    // Command 32813: the note's packet text, read-only.
    void OnShowInnerData();
    // Command 32820: the note's packet text, byte for byte, into a chosen file.
    void OnExportTagsXml();
    // Command 32821: replaces the annotation by a chosen file's, refitted to the picture. A text
    // that yields no annotation changes nothing.
    void OnImportTagsXml();
    // Writes the note's packet to path and registers it in the index as a template named name with
    // the note text comment; the new template's ROWID, or -1 after a reported failure.
    int SaveTemplateFile(const QString& path, const QString& name, const QString& comment);
    // Command 32934.
    void OnSaveTagsAsTemplate();
    // Command 33049.
    void OnApplyTagTemplate();
    // Adds the tags of the template file (or note) to the picture, scaled to it, and saves it.
    void ApplyTemplateFileCombined(const QString& path);
    void AddTemplateTags(const CQuillNote& templ);
    // The commands above; false for any other id.
    bool OnExchangeCommand(int id);
    bool ExchangeCommandEnabled(int id) const;

    // --- tags presentation and the dialogs the view runs -------------------------------------------
    // (CQuillonEditViewPresentation.cpp, CQuillonEditViewFontsColors.cpp)
    // The photo index id of the open picture; 0 without a picture or an index row.
    int GetPictureId() const;
    // Reads the picture's script into m_steps; the number of steps read.
    int LoadPresentationScript();
    // Writes m_steps as the script of the picture; false when nothing was written.
    bool SavePresentationScript(int pictureId);
    // Command 32930 (33046 forwards here): stops a running presentation, else starts one.
    void OnTagsPresentation();
    // One second of a running presentation.
    void OnPresentationTick();
    // Command 33039: the script dialog; a context menu calls it as it is.
    void OnCustomizeTagsPresentation();
    // Command 33043: adds the selected box to a step; a context menu calls it as it is.
    void OnAddTagToPresentationStep();
    // Command 32847: the fonts and colours dialog; a context menu calls it as it is.
    void OnCustomizeFontsColors();
    // The commands above; false for any other id.
    bool OnDialogCommand(int id);
    void UpdateDialogCommandStates();
    // Applies the outcome of the fonts and colours dialog (its caller's OK).
    void ApplyFontsAndColors(const CCustomColorsDlg& dlg);

    // --- mail (CQuillonEditViewMail.cpp) ----------------------------------------------------------
    bool CanMakeMergedMailCopy() const override;
    QString MergedMailCopy(bool limitSize) override;
    // What makes the merged copy a mail attaches (its path; empty on failure); unset: no merged mails.
    std::function<QString()> MergedMailCopyMaker();
    std::function<QString()> m_mergedMailCopy = MergedMailCopyMaker();

    // --- merged outputs and the clipboard (CQuillonEditViewMerged.cpp, ...Clipboard.cpp) ----------
    // The merged picture at scale output pixels per picture pixel, painted on the user-interface
    // thread (it moves view and note state for the moment). m_bLimitMergedSize is used and cleared.
    // Null without a picture or when the output would be too large (MergedSizeAllowed).
    QImage PaintMergedImage(bool drawAnnotation, bool drawPicture, float scale);
    // The scale of a merged output (output pixels per picture pixel) asked at scale; 0 when nothing
    // may be painted. Uses and clears m_bLimitMergedSize.
    double MergedScale(float scale);
    // The merged picture as a JPEG of quality 90 at path, replaced in one step: painted here band by
    // band while a worker encodes and writes the bands before. False, with nothing new at path, when
    // any step failed.
    bool RenderMergedImage(const QString& path, bool drawAnnotation, bool drawPicture, float scale);
    // The rows of the scene's rendering each box may paint (MergedBandHeights).
    std::vector<std::pair<int, int>> MergedBusyRows(MergedScene& scene);
    // Rows per band of RenderMergedImage; 0 picks MergedBandRows of the output's width.
    int m_nMergedBandRows = 0;
    // A JPEG of at most 1024 pixels a side carrying the note for uploads (the file itself when the
    // picture is that small); any thread. Empty without a picture or on failure.
    QString MakeUploadCopy();
    // A new temporary JPEG of the merged picture; any thread. Empty when there is no picture, the mat
    // check stops it, or it failed (then the user was told).
    QString MakeMergedUploadCopy();
    // The same named "<name> Merged.jpg" for a mail.
    QString MakeMergedMailCopy();
    void OnSaveMerged();
    void OnSaveAnimation();
    void OnCopyImage();
    void OnPasteImage();
    void OnClearClipboard();
    // The commands above; false for any other id.
    bool OnOutputCommand(int id);
    void DeactivateRegions();

    // --- members ---------------------------------------------------------------------------------
    QPoint m_ptImageOrigin;
    bool m_bLimitMergedSize = false;
    bool m_bFindActive = false;
    bool m_bRefreshFind = false;
    bool m_bPresentationLoop = true;
    bool m_bScriptModified = false;
    int m_nFindIndex = -1;
    // The text kept by Copy Tag for Paste Tag.
    QString m_strCopiedTag;
    bool m_bShowRegions = false;
    bool m_bPresentation = false;
    bool m_bShowAllRegions = false;
    bool m_bShowCaption = true;
    bool m_bShowCaptionBeforeDeleteAll = true;
    bool m_bHideLinks = false;
    bool m_bBalloons = false;
    bool m_bZigzagCallouts = false;
    bool m_bOrganizeMode = false;
    bool m_bSlideShow = false;
    bool m_bKeepSlideShow = false;
    bool m_bLoadScriptPending = false;
    int m_nBoxes = 0;
    std::vector<CAnnotationEdit> m_boxes;
    std::vector<PresentationStep> m_steps;
    int m_nDragBox = -1;
    QPoint m_ptDragOffset;
    int m_nSelected = -1;
    int m_nGridStep = 100;
    bool m_bShowTags = true;
    bool m_bBoxMoved = false;
    bool m_bShowGrid = false;
    QPoint m_ptNewTag{-1, -1};
    int m_nPresentationStep = 0;
    int m_nPresentationSeconds = 0;
    COLORREF m_crTagBack = 0xAAFFFF;
    COLORREF m_crTagText = 0;
    COLORREF m_crCaptionBack = 0xC8FFC8;
    COLORREF m_crCaptionText = 0;
    COLORREF m_crCallout = 0;
    CAutoFont m_fontTag;
    CAutoFont m_fontCaption;
    bool m_bTransparentTags = false;
    bool m_bTransparentCaption = false;
    bool m_bDefTransparentTags = false;
    bool m_bDefTransparentCaption = false;
    float m_fZoom = 1.0f;
    CMatte m_matte;
    CBufferMemDC m_bufferDC;
    bool m_bFitScreen = false;
    unsigned m_bHideObjects = 0;
    QTimer m_presentationTimer;
    QTimer m_slideShowTimer;
    CEVFindDlg* m_pFindPanel = nullptr;
    bool m_bBusy = false;

signals:
    // A link inside a help tip was clicked.
    void tipLinkClicked();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    // The answer to the changed-picture question, kept for the print or preview running.
    enum class PrintAnswer { None, Print, Skip };
    class PrintJob;
    bool ConfirmPrint();

    CMainFrame* Frame() const;
    void ConnectFrame();
    // The view's rules, run in the frame's pass.
    void DecideCommandStates();
    // Whether the clipboard holds a picture or files to paste; asked of the clipboard (a round trip
    // to the X server) once per change of it.
    bool ClipboardHasPicture();
    void RestoreWindowPlacementOnce();
    void DrawPicture(QPainter& dc, const IntRect& visible, QSize display);
    const QImage& ScaledPicture(QSize display);
    void DrawBoxes(QPainter& dc);
    void ApplyZoom(float zoom, bool commitFirst);
    void RebuildFromNote(float zoom);
    void FixBoxSize(int tagIndex, TagInfo& tag, const CAnnotationEdit& box);
    void EndOpenEdits(bool remeasure);
    int HitBox(QPoint canvas, bool shownOnly) const;
    bool IsBoxShown(int index) const;
    void HoverBoxes(QPoint canvas);
    void ShowStatusPane(const QString& text);
    int StepSeconds(int position) const;
    void CreateTips();
    QPoint ClientToCanvas(QPoint client) const { return client + ScrollPosition(); }
    bool SelectedValid() const { return m_nSelected >= 0 && m_nSelected < static_cast<int>(m_boxes.size()); }
    bool AskShowTags();
    void AfterBoxesChanged();
    void ApplyRotation(bool left, platform::Image turned);
    // The note holds places written for a picture of fromWidth x fromHeight pixels (a tag XML file,
    // a template; 0 when unknown): they become this picture's pixels, the mat covers the picture and
    // the boxes are rebuilt at the zoom.
    void AdoptForeignPlaces(int fromWidth, int fromHeight);
    void CreateFindPanel();
    void SetFitScreenButton(bool fitted);
    void InstallEditingActions(CMainFrame* frame);

    CQuillonEditDoc* m_pDoc = nullptr;
    std::vector<TipTool> m_tipTools;
    QLabel* m_tipWindow = nullptr;
    QTimer m_tipTimer;
    QPoint m_tipPoint;
    QImage m_scaledPicture;
    qint64 m_scaledKey = 0;
    // Made while the picture shows, so the first paint below real size has few pixels to scale.
    ReducedPicture m_reduced;
    // The reduced picture shown until the document holds the full one.
    QImage m_preview;
    QSize m_previewFullSize;
    QRect m_previewPart;
    void DrawPreview(QPainter& dc, const IntRect& visible);
    bool m_bInitialUpdateDone = false;
    bool m_bPlacementRestored = false;
    bool m_bInLayout = false;
    bool m_bFrameConnected = false;
    // empty: the clipboard not asked since it last changed
    std::optional<bool> m_clipboardPicture;
    Qt::CursorShape m_hCursor = Qt::ArrowCursor;
    // Within a print or preview: the changed-picture question's answer, None until asked.
    bool m_bPrintJob = false;
    PrintAnswer m_printAnswer = PrintAnswer::None;
};

// The editor view while it exists (null before it is made and after it is gone).
extern CQuillonEditView* g_pEditView;

// Registers the editor view as the view the document makes for itself.
void InstallEditView();
