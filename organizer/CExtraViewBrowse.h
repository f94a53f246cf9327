#pragma once

#include "app/document/CDlgComments.h"
#include "organizer/InfoPaneTexts.h"
#include "organizer/LuminanceHistogram.h"
#include "organizer/ThumbnailModel.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CBrowserView2;
class CScrollEdit;
class InfoPaneLoader;
class QLabel;
class QScrollBar;
struct InfoPaneComments;
struct InfoPanePreview;

// Where the pane's parts lie for a client of W x H in a tab.
struct InfoPaneGeometry {
    bool tooSmall = false; // W < 20 or H < 40: the edit is hidden
    QRect edit;
    QRect buttonStrip; // the Comment tab's and the presentation's strip, left of the edit
    int tabLeft = 0;
    int tabWidth = 0;
    int tabCount = 0; // 6, or 0 when the strip is narrower than 180
};

// The information pane, organize mode's bottom row: a square preview of the picture the grid
// selected and one of six tabs beside it (Properties, Comment, Tags, IPTC, EXIF, histogram); the
// comments of a multi-selection; the presented picture during an album presentation. The picture
// is loaded, counted and its EXIF and IPTC texts built on the pane's loader thread; a result for a
// path no longer shown is dropped. Every text from a picture or the index is shown as plain text.
// UI thread only.
class CExtraViewBrowse : public QWidget, public ICommentsOwner {
    Q_OBJECT
public:
    // Tab flags, also the stored mode value ("EV_Flags").
    enum Tab { kExif = 1, kIptc = 2, kComment = 4, kTags = 8, kHistogram = 16, kProperties = 32 };
    // The pane's commands.
    enum Command {
        ID_EV_EXIF = 108,
        ID_EV_IPTC = 109,
        ID_EV_COMMENT = 110,
        ID_EV_TAGS = 111,
        ID_EV_HISTOGRAM = 112,
        ID_EV_PROPERTIES = 113
    };

    explicit CExtraViewBrowse(QWidget* parent = nullptr);
    ~CExtraViewBrowse() override;

    void SetOwner(CBrowserView2* view) { m_pView = view; }

    // ---- geometry (pure) ----
    static InfoPaneGeometry Layout(int width, int height, int tab);
    // The tab under x on the strip (tab i covers (left + i w, left + (i + 1) w]); -1 for none.
    static int TabAt(int x, int tabLeft, int tabWidth, int tabCount);
    // The tab a stored mode value opens: 0 gives Comment; then Tags, Exif, IPTC, Comment,
    // Histogram in that order, else Properties.
    static int TabForMode(int mode);
    // The drawn tabs, left to right.
    static constexpr std::array<int, 6> kTabOrder{kProperties, kComment, kTags, kIptc, kExif, kHistogram};
    static int CommandOfTab(int tab);

    // ---- what the organizer view calls ----
    void ApplyModeFlags(int mode);
    int ModeValue() const { return m_nMode; }
    int ActiveTab() const { return m_nTab; }
    void OnTabCommand(int id);
    void ShowFile(const QString& path, bool force);
    void RefreshTexts();
    void RefreshIfShown(const QString& path);
    void StartPresentation();
    void StopPresentation();
    void SetTemplateState(bool on);
    // The templates tree changed its template or the selected tag: the header, the tag's text and
    // the buttons follow.
    void RefreshTemplateTag();
    void HideTooltip();

    // ---- ICommentsOwner ----
    QString CurrentPath() const override { return m_strPath; }
    std::int32_t CurrentImageId() const override { return m_nCommentImageId; }
    QString CurrentComment() const override { return m_strComment; }
    void SetCurrentComment(const QString& text) override;
    std::vector<CommentRecord>& Selection() override { return m_selection; }
    void SetCommentedCount(int count) override { m_nWithComment = count; }
    // Writes the JPEG comment of path (empty: the current picture); a read-only file keeps its mode.
    bool SaveCommentToFile(const QString& text, const QString& path) override;

    // ---- the buttons' actions ----
    void OnEditComment();
    void OnDeleteComment();
    void OnAddSelectionComment();
    void OnEditSelectionComments();
    void OnDeleteSelectionComments();
    // The template state's Delete Tag: asks, then removes the selected tag of the shown template.
    void OnDeleteTemplateTag();
    // How the comments dialog is run (tests replace it); the default runs it modally.
    void SetCommentsDialogRunner(std::function<int(CDlgComments&)> runner) { m_runDialog = std::move(runner); }

    // ---- state, for the view and the tests ----
    CScrollEdit* Edit() const { return m_pEdit; }
    QLabel* SourceLink() const { return m_pSourceLink; }
    bool IsEditHidden() const { return m_bEditHidden; }
    bool IsMultiSelection() const { return m_bMulti; }
    bool IsPresenting() const { return m_bPresentation; }
    bool IsTemplateState() const { return m_bTemplate; }
    // The first line the pane drew at its last paint without a picture (" File is not present", the
    // album's count, or that no picture is selected).
    const QString& ShownNoFileText() const { return m_strNoFileText; }
    // The album's note as drawn below the count at that paint (empty when no album was drawn).
    const QString& ShownAlbumNote() const { return m_strAlbumNote; }
    // The template state's header line: " Tag Templates" without a shown template, else which of its
    // tags is selected.
    QString TemplateHeader() const;
    bool AllSameComment() const { return m_bAllSame; }
    bool NoCommentAtAll() const { return m_bNoComment; }
    int CommentedCount() const { return m_nWithComment; }
    bool HasPreview() const { return !m_preview.isNull(); }
    const LuminanceHistogram& Histogram() const { return m_histogram; }
    const InfoPaneGeometry& CurrentGeometry() const { return m_geometry; }
    // The buttons shown now (at most three), in pane coordinates.
    std::vector<QRect> ButtonRects() const;
    // The selection's entries as painted: one per picture, or one when all have the same comment.
    int SelectionEntryCount() const;

signals:
    // The preview, histogram and picture texts of the current path are shown.
    void previewShown();
    // The comments of the selection are shown.
    void selectionShown();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void leaveEvent(QEvent* e) override;
    bool event(QEvent* e) override;

private:
    enum class ButtonKind {
        None,
        AddEdit,
        Delete,
        SelAdd,
        SelEdit,
        SelDelete,
        StopPresentation,
        TemplateFonts,
        TemplateEditTag,
        TemplateDeleteTag
    };
    struct Button {
        ButtonKind kind = ButtonKind::None;
        QRect rect;
        int set = 0; // 0 A, 1 B, 2 C, 3 D
        bool enabled = true;
        unsigned tip = 0;
    };

    // layout and text
    void Relayout(bool force);
    void UpdateEditText();
    void ShowEdit(bool show);
    void ShowSourceLine(const PropertiesTab& tab);
    void HideSourceLink();
    void RequestPreview();
    void ApplyPreview(const std::shared_ptr<InfoPanePreview>& result);
    void ApplySelectionComments(const std::shared_ptr<InfoPaneComments>& result);
    void AnalyseSelection();
    void ReadComment();
    // Fills the selection's records and thumbnails from the grid's selected items (comments not
    // read yet) and returns the items.
    std::vector<ThumbnailModel::SelectedItem> SelectionFromGrid();
    // The selection's buttons act on the grid's selection as it is at the click, with its comments
    // read then; false (the pane follows the grid) when nothing is selected there.
    bool TakeGridSelection();
    // The Comment tab's buttons act on the grid's picture as it is at the click; false (the pane
    // follows the grid) when the pane showed another one or the picture is gone.
    bool TakeGridPicture();
    std::vector<Button> Buttons() const;
    void PressButton(ButtonKind kind);
    int RunCommentsDialog(CDlgComments& dialog);
    // Empties a comment in the index, then in the file; the index gets its text back when the file
    // cannot be written. False on failure.
    bool ClearComment(CommentRecord& record);
    void UpdateScrollRange();
    int SelectionContentHeight() const;
    // A template is shown in the grid pane (template state with the templates tree bound).
    bool TemplateShown() const;

    // painting
    void PaintTemplate(QPainter& dc);
    void PaintSelection(QPainter& dc);
    void PaintFile(QPainter& dc);
    void PaintNoFile(QPainter& dc);
    void PaintTabs(QPainter& dc);
    void PaintButtons(QPainter& dc);
    void PaintHistogram(QPainter& dc);
    QRect TextColumn() const;

    CBrowserView2* m_pView = nullptr;
    CScrollEdit* m_pEdit = nullptr;
    QLabel* m_pSourceLink = nullptr;
    QScrollBar* m_pScroll = nullptr;
    std::unique_ptr<InfoPaneLoader> m_pLoader;
    std::function<int(CDlgComments&)> m_runDialog;

    QString m_strPath;
    std::uint64_t m_serial = 0;
    QImage m_preview;
    LuminanceHistogram m_histogram;
    QString m_strExif;
    QString m_strIptc;
    QString m_strComment;
    int m_nTextsMask = 0; // 1 EXIF, 2 IPTC, 4 comment
    std::int32_t m_nCommentImageId = -1;
    PropertiesTab m_source;

    int m_nTab = kProperties;
    int m_nMode = 0;
    bool m_bMulti = false;
    bool m_bPresentation = false;
    bool m_bTemplate = false;
    bool m_bEditHidden = true;
    bool m_bTooSmall = false;
    bool m_bFileMissing = false;

    std::vector<CommentRecord> m_selection;
    std::vector<QImage> m_selectionThumbs;
    std::uint64_t m_selectionSerial = 0;
    bool m_bAllSame = false;
    bool m_bNoComment = false;
    int m_nWithComment = 0;

    QString m_strNoFileText;
    QString m_strAlbumNote;
    InfoPaneGeometry m_geometry;
    QSize m_laidOutSize;
    int m_nHover = -1;
    int m_nPressed = -1;
};
