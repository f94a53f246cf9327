#pragma once

#include <QAbstractButton>
#include <QRect>

class QPainter;

// A picture button: a bitmap of the program's resources (":/bitmaps/<id>.png"), or else the cached
// thumbnail of a picture of the photo index.
class CSampleButton2 : public QAbstractButton {
    Q_OBJECT
public:
    explicit CSampleButton2(QWidget* parent = nullptr);

    void DrawItem(QPainter& dc, const QRect& rect);
    QSize sizeHint() const override;

    int m_nThumbId = 0;
    int m_nBitmapId = 0; // takes precedence over the thumbnail

protected:
    void paintEvent(QPaintEvent* e) override;
};
