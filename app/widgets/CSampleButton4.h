#pragma once

#include "annotation/CQuillNote.h"
#include "annotation/GdiRecords.h"
#include "app/boxes/AnnotationOwner.h"
#include "app/boxes/CAnnotationEdit.h"
#include "app/boxes/CAutoFont.h"

#include <QAbstractButton>
#include <QRect>
#include <QString>

#include <vector>

class QPainter;

// The preview of a tag template: the template's mat, picture area and tag boxes as coloured
// rectangles, scaled into the button. The boxes are measured in the template's own fonts.
class CSampleButton4 : public QAbstractButton, public AnnotationOwner {
    Q_OBJECT
public:
    explicit CSampleButton4(QWidget* parent = nullptr);
    ~CSampleButton4() override;

    // 1 loaded, -1 no path (the path is emptied), -3 no such file, -4 not readable.
    int LoadTemplate(const QString& path);
    // Makes one box per tag, then the caption's; the number of boxes.
    int BuildBoxes();
    void DrawItem(QPainter& dc, const QRect& rect);

    // --- AnnotationOwner: the template's colours and fonts ---
    QPoint ImageOrigin() const override { return {}; }
    const CAutoFont& TagFont() const override { return m_fontTag; }
    const CAutoFont& CaptionFont() const override { return m_fontCaption; }
    COLORREF TagBackColor() const override { return m_crTagBack; }
    COLORREF TagTextColor() const override { return m_crTagText; }
    COLORREF CaptionBackColor() const override { return m_crCaptionBack; }
    COLORREF CaptionTextColor() const override { return m_crCaptionText; }
    COLORREF CalloutColor() const override { return m_crCallout; }

    COLORREF m_crTagBack = 0xAAFFFF;
    COLORREF m_crTagText = 0;
    COLORREF m_crCaptionBack = 0xC8FFC8;
    COLORREF m_crCaptionText = 0;
    COLORREF m_crCallout = 0;
    COLORREF m_crMatte = 0;
    int m_nPictureLeft = 0;
    int m_nPictureTop = 0;
    int m_nImageWidth = 0;
    int m_nImageHeight = 0;
    int m_nPictureWidth = 0;
    int m_nPictureHeight = 0;
    int m_nBoxes = 0;
    bool m_bRebuildBoxes = false;
    RECT m_rcMatte;
    QString m_strTemplatePath;
    CQuillNote m_note;
    std::vector<CAnnotationEdit> m_boxes;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    CAutoFont m_fontTag;
    CAutoFont m_fontCaption{true};
};

// Fills boxes with one box per tag of note, then the caption's box when the caption has text; none
// at all when the note has no tags. Each box is a copy of prototype filled for view (null: the
// prototype's preview owner measures it); a tag or caption without a stored size gets the measured
// size plus 2, written back into note. Returns the caption box's index, -1 for none.
int BuildTemplateBoxes(CQuillNote& note, const CAnnotationEdit& prototype, AnnotationOwner* view,
                       std::vector<CAnnotationEdit>& boxes);

// The most of a template file that is read.
constexpr int kTemplatePreviewBytes = 61440;
