#pragma once

#include <QAbstractButton>

// A push button that paints a picture of the program's resources, with a second picture for the
// disabled state. Pictures are named by number: ":/bitmaps/<id>.png".
class CImageButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CImageButton(QWidget* parent = nullptr);

    void SetBitmaps(int normal, int disabled);
    int NormalBitmap() const { return m_normal; }
    int DisabledBitmap() const { return m_disabled; }

    QSize sizeHint() const override;

    static QString BitmapPath(int id);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    int m_normal = 0;
    int m_disabled = 0;
};
