#pragma once

#include "annotation/GdiRecords.h"

#include <QAbstractButton>
#include <QRect>

class CAutoFont;
class CCustomColorsDlg;
class QPainter;

// A preview inside a dialog: a sample tag box (kind 1), caption box (2) or callout-and-mat picture
// (3) in the values of the fonts and colours dialog, or a default-font sample (4 caption, 5 tag). It
// takes no input beyond a hover look, which the owning dialog ends (EndHover).
class CSampleButton : public QAbstractButton {
    Q_OBJECT
public:
    enum Kind { TagSample = 1, CaptionSample = 2, ExtraSample = 3, CaptionFontSample = 4, TagFontSample = 5 };

    explicit CSampleButton(QWidget* parent = nullptr);

    // Draws the preview into rect; nothing without the font or the dialog its kind needs.
    void DrawItem(QPainter& dc, const QRect& rect);
    // Ends the hover look; true when it was on (the caller repaints).
    bool EndHover();

    COLORREF m_crBack = 0xC0C0C0;
    int m_nKind = 0;
    bool m_bHover = false;
    CCustomColorsDlg* m_pOwnerDlg = nullptr;
    const CAutoFont* m_pFont = nullptr;

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;

private:
    void DrawFontSample(QPainter& dc, const QRect& rect);
    void DrawBoxSample(QPainter& dc, const QRect& rect);
    void DrawSampleText(QPainter& dc, const QRect& rect, const QString& text, COLORREF textColor,
                        COLORREF back, const CAutoFont* font);
};

// The box a sample text is drawn in: the text's size centred in the button, as left, top, right,
// bottom (right and bottom exclusive).
QRect SampleTextBox(const QSize& button, int textWidth, int textHeight);
// The ellipse behind a balloon sample: the box widened by max(20, width / 5) on each side and
// heightened by max(10, height / 5).
QRect SampleBalloonRect(const QRect& box);
