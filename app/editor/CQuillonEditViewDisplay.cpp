// Display and style commands of the editor view: what is shown, balloons, the five colours, tips;
// the preview shown while a picture decodes.

#include "app/editor/CQuillonEditView.h"

#include "app/boxes/CTagRegion.h"
#include "app/boxes/Colors.h"
#include "app/document/CQuillonEditDoc.h"
#include "app/editor/EditViewGeometry.h"
#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"
#include "app/widgets/DialogResults.h"

#include <QColorDialog>
#include <QPainter>
#include <QScrollBar>
#include <QtMath>

#include <algorithm>

namespace {

// Bits of m_bHideObjects: what Show/Hide hid.
constexpr unsigned kHidTags = 1;
constexpr unsigned kHidCaption = 2;
constexpr unsigned kHidRegions = 4;
constexpr unsigned kHidMatte = 8;

} // namespace

void CQuillonEditView::OnShowTags() {
    CommandPrologue();
    m_bShowTags = !m_bShowTags;
    if (!m_bShowTags)
        m_bShowAllRegions = false;
    ShowFindPanelIfTags();
    SelectBox(-1);
    UpdateBalloonTips();
    UpdateStatusText();
    viewport()->update();
}

void CQuillonEditView::OnShowRegions() {
    CommandPrologue();
    if (!HasPicture())
        return;
    m_bShowRegions = !m_bShowRegions;
    m_pDoc->m_note.SetShowRegions(m_bShowRegions ? 1 : 0);
    SetDocumentModified();
    if (m_bShowRegions) {
        for (CAnnotationEdit& box : m_boxes) {
            if (CTagRegion* region = box.GetRegion()) {
                region->Activate();
                break;
            }
        }
    }
    viewport()->update();
}

void CQuillonEditView::OnShowAllRegions() {
    CommandPrologue();
    m_bShowAllRegions = !m_bShowAllRegions;
    viewport()->update();
}

void CQuillonEditView::OnShowHideAll() {
    CommandPrologue();
    auto showMatte = [this](bool shown) {
        if (shown)
            m_matte.Show();
        else
            m_matte.Hide();
    };
    if (m_bHideObjects != 0) {
        m_bShowTags = m_bShowTags || (m_bHideObjects & kHidTags) != 0;
        m_bShowCaption = m_bShowCaption || (m_bHideObjects & kHidCaption) != 0;
        m_bShowRegions = m_bShowRegions || (m_bHideObjects & kHidRegions) != 0;
        if (m_bHideObjects & kHidMatte)
            showMatte(true);
        m_bHideObjects = 0;
    } else {
        m_bHideObjects = (m_bShowTags ? kHidTags : 0) | (m_bShowCaption ? kHidCaption : 0) |
                         (m_bShowRegions ? kHidRegions : 0) | (m_matte.IsShown() ? kHidMatte : 0);
        const bool show = m_bHideObjects == 0;
        m_bShowTags = m_bShowCaption = m_bShowRegions = show;
        showMatte(show);
    }
    SelectBox(-1);
    RecalcLayout();
    ShowFindPanelIfTags();
    UpdateBalloonTips();
    UpdateStatusText();
    viewport()->update();
}

void CQuillonEditView::OnShowTagsAsBalloons() {
    CommandPrologue();
    m_bBalloons = !m_bBalloons;
    if (m_bBalloons)
        m_bDefTransparentTags = m_bDefTransparentCaption = false;
    WriteSettingDword(setting::ShowTagAsEllipse, m_bBalloons ? 1 : 0);
    for (CAnnotationEdit& box : m_boxes)
        box.m_bBalloon = m_bBalloons;
    viewport()->update();
}

bool CQuillonEditView::OnPickColor(int id) {
    CommandPrologue();
    if (!HasPicture())
        return false;
    CQuillNote& note = m_pDoc->m_note;
    COLORREF* target = nullptr;
    bool (CQuillNote::*store)(COLORREF) = nullptr;
    switch (id) {
    case ID_TAG_COLOR:
        target = &m_crTagBack;
        store = &CQuillNote::SetTagColor;
        break;
    case ID_TAG_TEXT_COLOR:
        target = &m_crTagText;
        store = &CQuillNote::SetTagTextColor;
        break;
    case ID_CAPTION_COLOR:
        target = &m_crCaptionBack;
        store = &CQuillNote::SetCaptionColor;
        break;
    case ID_CAPTION_TEXT_COLOR:
        target = &m_crCaptionText;
        store = &CQuillNote::SetCaptionTextColor;
        break;
    case ID_CALLOUT_COLOR:
        target = &m_crCallout;
        store = &CQuillNote::SetCalloutColor;
        break;
    default:
        return false;
    }
    QColorDialog picker(ColorRefToQColor(*target), this);
    picker.setOption(QColorDialog::DontUseNativeDialog, true);
    if (RunDialog(picker) != IDOK || !picker.currentColor().isValid())
        return false;
    *target = QColorToColorRef(picker.currentColor());
    // The fonts carry the text colours the boxes draw with.
    if (id == ID_TAG_TEXT_COLOR)
        m_fontTag.SetColor(m_crTagText);
    else if (id == ID_CAPTION_TEXT_COLOR)
        m_fontCaption.SetColor(m_crCaptionText);
    (note.*store)(*target);
    SetDocumentModified();
    viewport()->update();
    return true;
}

void CQuillonEditView::OnShowTips() {
    CommandPrologue();
    WriteSettingDword(setting::Tips, ReadSettingDword(setting::Tips) == 0 ? 1 : 0);
    UpdateBalloonTips();
}

// ---- the preview while the picture decodes

void CQuillonEditView::ShowPreview(const QImage& preview, QSize fullSize, QRect part) {
    if (HasPicture() || preview.isNull() || fullSize.isEmpty() || part.isEmpty())
        return;
    m_preview = preview;
    m_previewFullSize = fullSize;
    m_previewPart = part;
    // The scroll bars the picture will have are there already, so the window keeps its layout when
    // the picture takes the preview's place. Showing one may hide part of the window: twice.
    for (int pass = 0; pass < 2; ++pass) {
        const QRect picture = PreviewRect();
        horizontalScrollBar()->setRange(
            0, std::max(0, picture.width() + 2 * picture.left() - viewport()->width()));
        verticalScrollBar()->setRange(
            0, std::max(0, picture.height() + 2 * picture.top() - viewport()->height()));
    }
    horizontalScrollBar()->setPageStep(viewport()->width());
    verticalScrollBar()->setPageStep(viewport()->height());
    viewport()->update();
}

QRect CQuillonEditView::PreviewRect() const {
    if (m_preview.isNull())
        return {};
    const QSize client = viewport()->size();
    const QSize display =
        m_bFitScreen ? m_previewFullSize.scaled(client, Qt::KeepAspectRatio)
                     : DisplayedImageSize(m_previewFullSize.width(), m_previewFullSize.height(), m_fZoom);
    // A picture opened without a mat of its own gets one the size of the picture.
    const QSize canvas =
        m_bFitScreen ? display
                     : CanvasForPicture(display, IntRect::FromSize(0, 0, display.width(), display.height()),
                                        m_matte.IsShown());
    return QRect(CenteredOrigin(canvas.expandedTo(client), display), display);
}

void CQuillonEditView::DrawPreview(QPainter& dc, const IntRect& visible) {
    const QRect picture = PreviewRect();
    if (picture.isEmpty())
        return;
    // The preview's part where the full picture will show it.
    const double zx = double(picture.width()) / m_previewFullSize.width();
    const double zy = double(picture.height()) / m_previewFullSize.height();
    const QRectF target(picture.left() + m_previewPart.left() * zx, picture.top() + m_previewPart.top() * zy,
                        m_previewPart.width() * zx, m_previewPart.height() * zy);
    // Coarser than the display it would show blurred: the window stays grey until the picture comes.
    if (m_preview.width() < qFloor(target.width()) || m_preview.height() < qFloor(target.height()))
        return;
    const QRectF shown = target.intersected(QRectF(visible.ToQRect()));
    if (shown.isEmpty())
        return;
    if (m_preview.size() == target.size().toSize() && target.topLeft() == target.topLeft().toPoint()) {
        // At real size: the same pixels the full picture will show there.
        const QRect at = shown.toAlignedRect();
        dc.drawImage(at.topLeft(), m_preview, at.translated(-target.topLeft().toPoint()));
        return;
    }
    // Only the visible part is scaled: the preview may cover far more than the window.
    const double sx = m_preview.width() / target.width();
    const double sy = m_preview.height() / target.height();
    const QRectF from((shown.left() - target.left()) * sx, (shown.top() - target.top()) * sy,
                      shown.width() * sx, shown.height() * sy);
    dc.save();
    dc.setRenderHint(QPainter::SmoothPixmapTransform, true);
    dc.drawImage(shown, m_preview, from);
    dc.restore();
}
