#pragma once

#include "annotation/AnnotationRecords.h"
#include "annotation/GdiRecords.h"
#include "app/boxes/BoxGeometry.h"
#include "app/boxes/TextToken.h"

#include <QPointer>
#include <QRegion>
#include <string>
#include <vector>

class AnnotationOwner;
class CAnnEdit;
class CAutoFont;
class CTagRegion;
class QPainter;

// A tag or the caption as a box over the picture: its place, measured size, text laid out in runs,
// display flags and the tag's region. Copied by value; copies share the region.
class CAnnotationEdit {
public:
    CAnnotationEdit() = default;
    CAnnotationEdit(const CAnnotationEdit& other);
    CAnnotationEdit& operator=(const CAnnotationEdit& other);
    virtual ~CAnnotationEdit();

    bool InitFromTag(const TagInfo* pTag, AnnotationOwner* pView);
    bool InitFromCaption(const CaptionInfo* pCaption, AnnotationOwner* pView);

    // Geometry, canvas coordinates.
    BoxGeometry Geometry() const;
    IntRect GetFrameRect() const { return Geometry().FrameRect(); }
    IntRect GetOuterRect() const { return Geometry().OuterRect(); }
    IntRect GetBalloonRect() const { return Geometry().BalloonRect(); }
    bool HitTest(QPoint p) const;
    bool HitTestAnchor(QPoint p) const;
    void MoveTo(int x, int y);

    CTagRegion* CreateRegion();
    bool ReleaseRegion();
    CTagRegion* GetRegion() const { return m_pRegion; }
    void SetSelected(bool bSelected);

    int Draw(QPainter* dc, bool bAnchor);
    int DrawForPreview(QPainter* dc, bool bAnchor);
    bool GetUpdateRegion(QRegion* rgn);

    // Text, runs and links.
    void SetText(const std::string& text);
    std::string GetLinkText(int run) const;
    int HitTestLink(QPoint p);
    void OpenLink(int run) const;

    // Measuring; a context is a painter whose font is the selected one.
    int GetLineHeight(QPainter* dc) const;
    int MeasureRun(QPainter* dc, const std::string& text) const;
    int GetTextWidth(QPainter* dc) const;
    int GetTextHeight(QPainter* dc) const;
    int MeasureTextWidth();
    int MeasureTextHeight();

    // In-place editing.
    void BeginInPlaceEdit(QPoint scroll);
    void OnEditorTextChanged();
    bool EndInPlaceEdit();
    void CancelInPlaceEdit();
    void PositionEditor();
    void SendKeyToEditor(int key);
    bool IsEditing() const { return !m_pEditor.isNull(); }

    // Callouts.
    QPoint GetCalloutAnchor(QPoint target, int* side) const;
    void DrawCallout(QPainter* dc, bool bArrowHead);
    void DrawZigzag(QPainter* dc, QPoint target, QPoint anchor, int side);
    bool DrawArrowHead(QPainter* dc, QPoint anchor, QPoint tip);
    bool GetCalloutRegion(QRegion* rgn);
    bool GetCalloutBounds(QPoint scroll, IntRect* out);

    // The owner whose fonts and colours the box uses: the view, else the preview owner.
    AnnotationOwner* Owner() const;
    const CAutoFont* BoxFont() const;
    COLORREF BackColor() const;
    COLORREF TextColor() const;

    int32_t m_x = 0;
    int32_t m_y = 0;
    int32_t m_cx = 0;
    int32_t m_cy = 0;
    int32_t m_nFindMark = 0;
    std::string m_strText; // UTF-8, line breaks CR LF
    bool m_bCaption = false;
    mutable bool m_bFontSelected = false;
    bool m_bHideLinks = false;
    bool m_bBalloon = false;
    bool m_bZigzag = false;
    bool m_bShownInStep = false;
    AnnotationOwner* m_pPreviewOwner = nullptr;
    CTagRegion* m_pRegion = nullptr;
    QPointer<CAnnEdit> m_pEditor;
    AnnotationOwner* m_pView = nullptr;
    std::vector<TextToken> m_runs;
    bool m_bSelected = false;

private:
    void CopyFrom(const CAnnotationEdit& other);
    void TakeRegion(CTagRegion* region);
    bool InitCommon(int x, int y, const std::string& text, AnnotationOwner* pView, bool caption);
    int DrawBox(QPainter* dc, bool bAnchor, bool preview);
    void DrawText(QPainter* dc, const CAutoFont& font, COLORREF text);
    void DrawAnchor(QPainter* dc);
    void InvalidateClient(const IntRect& canvasRect);
    void InvalidateCalloutBounds();
    void CloseEditor();
};

// The longest text a box keeps after in-place editing, in letters (a stored line end is two);
// longer texts are cut to kTagTextKept letters.
constexpr size_t kTagTextLimit = 4096;
constexpr size_t kTagTextKept = 4094;
