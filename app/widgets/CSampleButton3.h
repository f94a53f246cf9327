#pragma once

#include "annotation/GdiRecords.h"
#include "app/boxes/TextToken.h"

#include <QAbstractButton>
#include <QFont>
#include <QRect>

#include <vector>

class QPainter;

// The preview of one presentation step: the picture's thumbnail with a marker where the tag is,
// and the tag's text in a box joined to the marker by a dashed callout. Links show as "[...]".
class CSampleButton3 : public QAbstractButton {
    Q_OBJECT
public:
    explicit CSampleButton3(QWidget* parent = nullptr);

    void DrawItem(QPainter& dc, const QRect& rect);
    // m_tokens := the runs of m_strText.
    void SplitText();

    int m_nPictureId = 0;
    int m_nRegionX = 0; // per mille of the drawn thumbnail's width
    int m_nRegionY = 0; // per mille of its height
    QString m_strText;
    const QFont* m_pFont = nullptr; // not owned
    COLORREF m_crText = 0;
    COLORREF m_crBack = 0;
    std::vector<TextToken> m_tokens;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QSize MeasureTokens(QPainter& dc) const;
    void DrawTokens(QPainter& dc, const QRect& t) const;
};
