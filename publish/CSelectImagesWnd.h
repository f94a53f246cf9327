#pragma once

#include "publish/CDownloadThread.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <mutex>
#include <string>
#include <vector>

class CSelectImagesWnd;

struct SelectImageItem {
    QString title;
    std::string file;
    bool checked = false;
    int data = 0;
    bool downloaded = false;
    // The picture decoded once at 75 by 75; null when none came.
    QImage picture;
    CSelectImagesWnd* owner = nullptr;
};

// A scrolling grid of the service's square pictures with a check mark and a title under each, for
// choosing photos (multiple choice: a click toggles) or a set (single choice: a click checks one
// and unchecks the others). The pictures come from the download worker, which decodes each once;
// paint draws only the visible cells. The temporary files go with the picker.
class CSelectImagesWnd : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kMargin = 21;
    static constexpr int kCellWidth = 96;
    static constexpr int kCellHeight = 101;
    static constexpr int kPictureSide = 75;
    static constexpr int kMarkSide = 13;

    explicit CSelectImagesWnd(QWidget* parent = nullptr);
    ~CSelectImagesWnd() override;

    // Geometry in client pixels (s the scroll position) and content pixels.
    static int ColumnsFor(int clientWidth);
    static QRect PictureRect(int index, int columns, int scroll);
    static QRect ClickArea(int index, int columns);
    static QRect TooltipArea(int index, int columns);
    static QRect TitleRect(const QRect& picture);

    void AddItemForDownload(const QString& title, const std::string& url, int data);
    void StartDownloads();
    void StopDownloads();
    void Clear();
    void CheckAll();
    void UncheckAll();
    int CountChecked() const;
    int GetFirstCheckedData() const;
    std::vector<int> GetCheckedData(int maximum) const;
    int ItemCount() const { return int(m_items.size()); }
    const SelectImageItem& Item(int index) const { return m_items[std::size_t(index)]; }
    bool HasPicture(int index) const;
    void InvalidateCell(int index);
    void RecalcLayout();
    int Rows() const { return m_nRows; }
    int Columns() const { return m_nColumns; }

    // From the download worker: the item's file and picture arrived.
    void SetItemPicture(int index, const std::string& file, const QImage& picture);

    bool m_bMultipleChoice = false;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void OnClick(QPoint point);

    std::vector<SelectImageItem> m_items;
    int m_nRows = 0;
    int m_nColumns = 1;
    int m_nContentHeight = 0;
    CDownloadThread m_thread;
    QImage m_unchecked;
    QImage m_checked;
    mutable std::mutex m_lock; // guards the items' file, picture and downloaded fields
    std::vector<std::string> m_tempFiles;
};
