#include "app/widgets/CSampleButton4.h"

#include "app/boxes/Colors.h"
#include "app/shell/Settings.h"

#include <QApplication>
#include <QFile>
#include <QPainter>

CSampleButton4::CSampleButton4(QWidget* parent) : QAbstractButton(parent) {
    m_fontTag.ResetFont();
    m_fontCaption.ResetFont();
}

CSampleButton4::~CSampleButton4() = default;

void CSampleButton4::paintEvent(QPaintEvent*) {
    QPainter dc(this);
    DrawItem(dc, rect());
}

int CSampleButton4::LoadTemplate(const QString& path) {
    if (path.isEmpty()) {
        m_strTemplatePath.clear();
        return -1;
    }
    m_strTemplatePath = path;
    if (!QFile::exists(path))
        return -3;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -4;
    QByteArray bytes = file.read(kTemplatePreviewBytes);
    // The packet text ends at its first zero byte, as a C string would.
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
        bytes.truncate(nul);
    file.close();
    m_note.Clear();
    m_note.SetPacketText(bytes.toStdString());

    int32_t missing = 0;
    COLORREF c = m_note.GetTagColor(&missing);
    m_crTagBack = missing ? static_cast<COLORREF>(ReadSettingDwordDefault(
                                setting::DefaultBkTags, static_cast<int>(setting::DefaultBkTagsColor)))
                          : c;
    c = m_note.GetTagTextColor(&missing);
    m_crTagText = missing ? 0 : c;
    c = m_note.GetCaptionColor(&missing);
    m_crCaptionBack = missing
                          ? static_cast<COLORREF>(ReadSettingDwordDefault(
                                setting::DefaultBkCaption, static_cast<int>(setting::DefaultBkCaptionColor)))
                          : c;
    c = m_note.GetCaptionTextColor(&missing);
    m_crCaptionText = missing ? 0 : c;
    if (c = m_note.GetCalloutColor(&missing); !missing)
        m_crCallout = c;
    if (c = m_note.GetMatteColor(&missing); !missing)
        m_crMatte = c;
    LOGFONT lf{};
    if (m_note.GetTagFont(lf))
        m_fontTag.SetLogFont(&lf);
    if (m_note.GetCaptionFont(lf))
        m_fontCaption.SetLogFont(&lf);

    m_bRebuildBoxes = true;
    m_rcMatte = m_note.GetMatte();
    m_note.GetStoredImageSize(m_nImageWidth, m_nImageHeight);
    m_note.SetImageSize(m_nImageWidth, m_nImageHeight);
    return 1;
}

int BuildTemplateBoxes(CQuillNote& note, const CAnnotationEdit& prototype, AnnotationOwner* view,
                       std::vector<CAnnotationEdit>& boxes) {
    boxes.clear();
    const int n = note.GetTagCount();
    if (n <= 0)
        return -1;
    for (int i = 0; i < n; ++i) {
        TagInfo tag;
        if (!note.GetTag(i, tag))
            continue;
        CAnnotationEdit box = prototype;
        box.InitFromTag(&tag, view);
        if (tag.width == 0 || tag.height == 0) {
            tag.width = box.m_cx + 2;
            tag.height = box.m_cy + 2;
            note.UpdateTag(tag, i);
        }
        boxes.push_back(box);
    }
    CaptionInfo caption;
    if (!note.GetCaption(caption) || caption.text.empty())
        return -1;
    CAnnotationEdit box = prototype;
    box.InitFromCaption(&caption, view);
    if (caption.width == 0 || caption.height == 0) {
        caption.width = box.m_cx + 2;
        caption.height = box.m_cy + 2;
        note.SetCaption(caption);
    }
    boxes.push_back(box);
    return int(boxes.size()) - 1;
}

int CSampleButton4::BuildBoxes() {
    BuildTemplateBoxes(m_note, CAnnotationEdit(), this, m_boxes);
    m_bRebuildBoxes = false;
    m_nBoxes = static_cast<int>(m_boxes.size());
    return m_nBoxes;
}

void CSampleButton4::DrawItem(QPainter& dc, const QRect& rect) {
    if (rect.width() == 0 || rect.height() == 0)
        return;
    const int w = rect.width();
    const int h = rect.height();
    int a = m_rcMatte.right - m_rcMatte.left;
    int d = m_rcMatte.bottom - m_rcMatte.top;
    if (a == 0 || d == 0) {
        a = w;
        d = h;
    }
    if (m_nImageWidth == 0 || m_nImageHeight == 0) {
        m_nImageWidth = a;
        m_nImageHeight = d;
    }
    if (a < m_nImageWidth) {
        m_rcMatte.left = 0;
        m_rcMatte.right = m_nImageWidth;
        a = m_nImageWidth;
    }
    if (d < m_nImageHeight) {
        m_rcMatte.top = 0;
        m_rcMatte.bottom = m_nImageHeight;
        d = m_nImageHeight;
    }
    const auto scale = [](int size, int value, int whole) {
        return static_cast<int>((whole / 2 + static_cast<long long>(size) * value) / whole);
    };
    m_nPictureLeft = scale(w, -m_rcMatte.left, a);
    m_nPictureTop = scale(h, -m_rcMatte.top, d);
    m_nPictureWidth = scale(w, m_nImageWidth, a);
    m_nPictureHeight = scale(h, m_nImageHeight, d);
    if (a > m_nImageWidth || d > m_nImageHeight)
        dc.fillRect(rect, ColorRefToQColor(m_crMatte));
    const QColor grey = ColorRefToQColor(0xC0C0C0);
    dc.fillRect(
        QRect(rect.left() + m_nPictureLeft, rect.top() + m_nPictureTop, m_nPictureWidth, m_nPictureHeight),
        grey);
    m_note.SetDisplaySize(m_nPictureWidth, m_nPictureHeight);
    if (m_bRebuildBoxes)
        BuildBoxes();
    if (m_boxes.empty()) {
        dc.fillRect(rect, grey);
        return;
    }
    dc.save();
    dc.setPen(palette().color(QPalette::WindowText));
    dc.setBrush(Qt::NoBrush);
    for (const CAnnotationEdit& box : m_boxes) {
        const CAutoFont& font = box.m_bCaption ? m_fontCaption : m_fontTag;
        dc.setFont(font.GetFont());
        const int bw = static_cast<int>(static_cast<long long>(w) * box.GetTextWidth(&dc) / a);
        const int bh = static_cast<int>(static_cast<long long>(h) * box.GetTextHeight(&dc) / d);
        const QRect r(rect.left() + box.m_x + m_nPictureLeft, rect.top() + box.m_y + m_nPictureTop, bw, bh);
        dc.drawRect(r.adjusted(-1, -1, 0, 0));
        dc.fillRect(r, ColorRefToQColor(box.m_bCaption ? m_crCaptionBack : m_crTagBack));
    }
    dc.restore();
}

#include "moc_CSampleButton4.cpp"
