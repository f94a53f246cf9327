// The template preview: the shown template drawn into the organizer's grid pane, its boxes moved,
// given regions, added, edited and deleted, its fonts and colours changed, and its mat fitted to
// the boxes. Every change goes into the tree's note at once and marks the template modified.

#include "organizer/CTemplatesControl.h"

#include "organizer/CBrowserView2.h"

#include "app/boxes/CTagRegion.h"
#include "app/boxes/Colors.h"
#include "app/editor/CDlgTagText.h"
#include "app/shell/Settings.h"
#include "app/shell/StringTable.h"
#include "app/widgets/CCustomColorsDlg.h"
#include "app/widgets/CSampleButton4.h"

#include <QPainter>

namespace {

const QColor kPictureGrey(192, 192, 192);

RECT Enlarged(const IntRect& r, int by, QPoint origin) {
    return RECT{r.left - origin.x() - by, r.top - origin.y() - by, r.right - origin.x() + by,
                r.bottom - origin.y() + by};
}

} // namespace

void CTemplatesControl::ResetPreviewState() {
    m_nSelectedBox = -1;
    // no tag of the template shown before stays selected in the view's eyes
    if (m_pOwner)
        m_pOwner->m_nTemplateTagIndex = -1;
    m_nDraggedBox = -1;
    m_nCaptionBox = -1;
    m_bRebuild = true;
    m_bPending = false;
    m_bHighlight = false;
    m_bRegionDragging = false;
    m_fit = MatteFitState{};
    m_boxes.clear();
}

CAnnotationEdit CTemplatesControl::NewBox() const {
    CAnnotationEdit box;
    box.m_pPreviewOwner = const_cast<CTemplatesControl*>(this);
    box.m_bBalloon = m_bBalloons;
    return box;
}

int CTemplatesControl::TagIndexOfBox(int box) const {
    return m_nCaptionBox >= 0 && box > m_nCaptionBox ? box - 1 : box;
}

QString CTemplatesControl::SelectedBoxText() const {
    if (m_nSelectedBox < 0 || m_nSelectedBox >= int(m_boxes.size()))
        return {};
    return QString::fromStdString(m_boxes[size_t(m_nSelectedBox)].m_strText);
}

void CTemplatesControl::InvalidatePreview(const QRegion& region) {
    if (m_pOwner)
        m_pOwner->InvalidateThumbPane(region.boundingRect());
}

void CTemplatesControl::InvalidateBox(int index) {
    if (index < 0 || index >= int(m_boxes.size()))
        return;
    QRegion area;
    if (m_boxes[size_t(index)].GetUpdateRegion(&area))
        InvalidatePreview(area);
}

// ---- painting ----

void CTemplatesControl::PaintPreview(QPainter& dc, const QRect& client, const QRect& update) {
    const int w = client.width();
    const int h = client.height();
    if (w <= 0 || h <= 0)
        return;
    // no templates, or none that could be shown: an empty grey pane
    if (topLevelItemCount() == 0 || m_nCurrentTemplate <= 0) {
        dc.fillRect(client, kPictureGrey);
        return;
    }
    if (update.isEmpty())
        return;
    if (update.width() >= w || update.height() >= h || m_paneSize != client.size()) {
        m_paneSize = client.size();
        m_layout = LayoutTemplatePreview(w, h, m_rcMatte, m_nTemplateWidth, m_nTemplateHeight);
    }
    if (m_layout.matteWider)
        dc.fillRect(client, ColorRefToQColor(m_crMatte));
    dc.fillRect(QRect(m_layout.originX, m_layout.originY, m_layout.pictureWidth, m_layout.pictureHeight),
                kPictureGrey);
    m_note.SetDisplaySize(m_layout.pictureWidth, m_layout.pictureHeight);
    if (m_bRebuild)
        RebuildBoxes();
    if (m_boxes.empty())
        return;
    if (m_bHighlight && m_nSelectedBox >= 0 && m_nSelectedBox < int(m_boxes.size())) {
        CAnnotationEdit& selected = m_boxes[size_t(m_nSelectedBox)];
        if (CTagRegion* region = selected.GetRegion()) {
            region->m_bActive = region->m_bHovered = true;
            region->Draw(dc, true);
            selected.DrawCallout(&dc, false);
        }
    }
    for (CAnnotationEdit& box : m_boxes)
        box.DrawForPreview(&dc, true);
    if (m_fit.requested && m_nDraggedBox < 0 && !m_bRegionDragging)
        FitMatte();
}

void CTemplatesControl::RebuildBoxes() {
    if (m_bPending && m_nSelectedBox >= 0 && m_nSelectedBox < int(m_boxes.size()))
        CommitBox(m_nSelectedBox);
    m_bRebuild = false;
    if (m_note.GetTagCount() > 0)
        m_bBalloons = ReadSettingDwordDefault(setting::ShowTagAsEllipse, 0) != 0;
    m_nCaptionBox = BuildTemplateBoxes(m_note, NewBox(), nullptr, m_boxes);
    if (m_nSelectedBox >= 0 && m_nSelectedBox < int(m_boxes.size()))
        m_boxes[size_t(m_nSelectedBox)].SetSelected(true);
    else
        m_nSelectedBox = -1;
}

void CTemplatesControl::CommitBox(int index) {
    m_bPending = false;
    if (index < 0 || index >= int(m_boxes.size()))
        return;
    const CAnnotationEdit& box = m_boxes[size_t(index)];
    // the information pane shows the selected tag's text
    if (m_pOwner && index == m_nSelectedBox)
        m_pOwner->RefreshInfoTooltip();
    if (index == m_nCaptionBox) {
        m_note.SetCaption(CaptionInfo{box.m_x, box.m_y, box.m_cx + 2, box.m_cy + 2, box.m_strText});
        return;
    }
    TagInfo tag;
    tag.text = box.m_strText;
    tag.x = box.m_x;
    tag.y = box.m_y;
    tag.width = box.m_cx + 2;
    tag.height = box.m_cy + 2;
    if (const CTagRegion* region = box.GetRegion())
        tag.region = RegionInfo{region->m_nLeft, region->m_nTop, region->m_nWidth, region->m_nHeight, RegionKindRect};
    m_note.UpdateTag(tag, TagIndexOfBox(index));
}

void CTemplatesControl::FitMatte() {
    std::vector<RECT> content;
    const QPoint origin = ImageOrigin();
    for (int i = 0; i < int(m_boxes.size()); ++i) {
        const CAnnotationEdit& box = m_boxes[size_t(i)];
        content.push_back(Enlarged(box.GetFrameRect(), 2, origin));
        if (i != m_nCaptionBox && box.GetRegion())
            content.push_back(Enlarged(box.GetRegion()->GetFrameRect(), 4, origin));
    }
    if (!FitMattePass(content, m_layout, m_paneSize.width(), m_paneSize.height(), m_nTemplateWidth,
                      m_nTemplateHeight, m_rcMatte, m_fit))
        return;
    m_note.SetMatte(m_rcMatte.left, m_rcMatte.top, m_rcMatte.right, m_rcMatte.bottom, true);
    m_bRebuild = true;
    m_bModified = true;
    if (m_pOwner)
        m_pOwner->InvalidateThumbPane();
}

// ---- mouse ----

void CTemplatesControl::SelectBox(int index) {
    if (index == m_nSelectedBox)
        return;
    if (m_nSelectedBox >= 0 && m_nSelectedBox < int(m_boxes.size())) {
        CAnnotationEdit& old = m_boxes[size_t(m_nSelectedBox)];
        InvalidateBox(m_nSelectedBox);
        old.CancelInPlaceEdit();
        old.SetSelected(false);
    }
    m_nSelectedBox = index >= 0 && index < int(m_boxes.size()) ? index : -1;
    if (m_nSelectedBox >= 0) {
        m_boxes[size_t(m_nSelectedBox)].SetSelected(true);
        InvalidateBox(m_nSelectedBox);
    }
    if (m_pOwner) {
        m_pOwner->m_nTemplateTagIndex = m_nSelectedBox;
        m_pOwner->RefreshInfoTooltip();
    }
}

void CTemplatesControl::OnPreviewLButtonDown(QPoint point) {
    if (!HasTemplateShown())
        return;
    // 1. an anchor square of a tag without a region: a new region around the box's corner
    for (int i = int(m_boxes.size()) - 1; i >= 0; --i) {
        CAnnotationEdit& box = m_boxes[size_t(i)];
        if (i == m_nCaptionBox || box.GetRegion() || !box.HitTestAnchor(point))
            continue;
        CTagRegion* region = box.CreateRegion();
        region->SetPreviewOwner(this);
        region->SetRect(box.m_x - 40, box.m_y - 40, 80, 80);
        bool hit = false;
        region->BeginDrag(point, &hit);
        SelectBox(i);
        m_bHighlight = m_bModified = m_bPending = true;
        InvalidatePreview(QRegion(region->GetFrameRect().Inflated(4, 4).ToQRect()));
        return;
    }
    // 2. the selected box's region
    if (m_nSelectedBox >= 0 && m_nSelectedBox < int(m_boxes.size())) {
        if (CTagRegion* region = m_boxes[size_t(m_nSelectedBox)].GetRegion()) {
            bool hit = false;
            region->BeginDrag(point, &hit);
            if (hit)
                return;
        }
    }
    // 3. a box: selected and dragged
    for (int i = int(m_boxes.size()) - 1; i >= 0; --i) {
        CAnnotationEdit& box = m_boxes[size_t(i)];
        if (!box.HitTest(point))
            continue;
        SelectBox(i);
        m_bHighlight = true;
        m_nDraggedBox = i;
        m_dragOffset = point - QPoint(box.m_x, box.m_y);
        return;
    }
    // 4. nothing
    SelectBox(-1);
}

void CTemplatesControl::OnPreviewMouseMove(Qt::MouseButtons buttons, QPoint point) {
    m_bRegionDragging = false;
    if (!HasTemplateShown())
        return;
    const bool left = buttons & Qt::LeftButton;
    if (m_nDraggedBox < 0 || m_nDraggedBox >= int(m_boxes.size())) {
        if (!left || m_nSelectedBox < 0 || m_nSelectedBox >= int(m_boxes.size()))
            return;
        CTagRegion* region = m_boxes[size_t(m_nSelectedBox)].GetRegion();
        if (!region)
            return;
        const QRegion before(region->GetFrameRect().Inflated(4, 4).ToQRect());
        bool moved = false;
        region->Drag(point, &moved);
        if (moved) {
            m_bRegionDragging = m_bPending = m_bModified = true;
            InvalidatePreview(before);
            InvalidatePreview(QRegion(region->GetFrameRect().Inflated(4, 4).ToQRect()));
        }
        return;
    }
    if (!left) {
        OnPreviewLButtonUp();
        return;
    }
    CAnnotationEdit& box = m_boxes[size_t(m_nDraggedBox)];
    InvalidateBox(m_nDraggedBox);
    const QPoint to = point - m_dragOffset;
    box.MoveTo(to.x(), to.y());
    InvalidateBox(m_nDraggedBox);
    m_bModified = m_bPending = true;
}

void CTemplatesControl::OnPreviewLButtonUp() {
    m_bRegionDragging = false;
    if (m_nSelectedBox >= 0 && m_nSelectedBox < int(m_boxes.size()))
        if (CTagRegion* region = m_boxes[size_t(m_nSelectedBox)].GetRegion())
            region->EndDrag();
    if (m_nDraggedBox >= 0 && m_nDraggedBox < int(m_boxes.size())) {
        const int dragged = m_nDraggedBox;
        SelectBox(dragged);
        m_nDraggedBox = -1;
        if (m_bPending)
            CommitBox(dragged);
        m_bHighlight = true;
        InvalidateBox(dragged);
        m_fit.requested = true;
        return;
    }
    m_nDraggedBox = -1;
    if (m_bPending) {
        CommitBox(m_nSelectedBox);
        m_fit.requested = true;
        if (m_pOwner)
            m_pOwner->InvalidateThumbPane();
    }
}

void CTemplatesControl::OnPreviewRButtonDown(QPoint point) {
    for (int i = int(m_boxes.size()) - 1; i >= 0; --i) {
        if (!m_boxes[size_t(i)].HitTest(point))
            continue;
        SelectBox(i);
        m_bHighlight = true;
        return;
    }
}

void CTemplatesControl::OnPreviewDoubleClick(QPoint point) {
    OnPreviewRButtonDown(point);
    if (m_nSelectedBox >= 0)
        EditPreviewTagText(nullptr);
}

// ---- commands ----

bool CTemplatesControl::PreviewHitTestForMenu(QPoint point, bool* captionExists) {
    for (int i = int(m_boxes.size()) - 1; i >= 0; --i)
        if (m_boxes[size_t(i)].HitTest(point))
            return false;
    m_newTagPos = point - ImageOrigin();
    if (captionExists)
        *captionExists = m_nCaptionBox >= 0;
    return true;
}

void CTemplatesControl::AddPreviewTag(bool caption, const QString* text) {
    if (!HasTemplateShown() || (caption && m_nCaptionBox >= 0))
        return;
    SelectBox(-1);
    m_bModified = true;
    CAnnotationEdit box = NewBox();
    if (caption) {
        const CaptionInfo record{m_newTagPos.x(), m_newTagPos.y(), 48, 19, LoadString(IDS_TPL_CAPTION_NONE).toStdString()};
        if (!m_note.SetCaption(record))
            return;
        box.InitFromCaption(&record, nullptr);
        if (box.m_cx == 0) {
            box.m_cx = 46;
            box.m_cy = 17;
        }
        m_boxes.push_back(box);
        m_nCaptionBox = int(m_boxes.size()) - 1;
    } else {
        TagInfo tag;
        tag.x = m_newTagPos.x();
        tag.y = m_newTagPos.y();
        tag.text = (text && !text->isEmpty() ? *text : LoadString(IDS_NEW_TAG_TEXT)).toStdString();
        box.InitFromTag(&tag, nullptr);
        if (box.m_cx == 0) {
            box.m_cx = 146;
            box.m_cy = 17;
        }
        tag.width = box.m_cx + 2;
        tag.height = box.m_cy + 2;
        int32_t iw = 0, ih = 0;
        m_note.GetImageSize(iw, ih);
        if (iw == 0 || ih == 0)
            m_note.SetImageSize(m_nTemplateWidth, m_nTemplateHeight);
        if (!m_note.AddTag(tag))
            return;
        m_boxes.push_back(box);
        m_bHighlight = true;
    }
    SelectBox(int(m_boxes.size()) - 1);
    m_fit.requested = true;
    if (m_pOwner)
        m_pOwner->InvalidateThumbPane();
}

void CTemplatesControl::EditPreviewTagText(const QString* text) {
    if (m_nSelectedBox < 0 || m_nSelectedBox >= int(m_boxes.size()))
        return;
    CAnnotationEdit& box = m_boxes[size_t(m_nSelectedBox)];
    if (!text) {
        CDlgTagText dialog(this);
        dialog.m_strText = QString::fromStdString(box.m_strText);
        if (RunDialog(dialog) != QDialog::Accepted)
            return;
        const std::string typed = dialog.m_strText.toStdString();
        if (typed == box.m_strText)
            return;
        box.SetText(typed);
    } else if (!text->isEmpty()) {
        box.SetText(text->toStdString());
    }
    CommitBox(m_nSelectedBox);
    m_bModified = m_bRebuild = true;
    if (m_pOwner)
        m_pOwner->InvalidateThumbPane();
}

void CTemplatesControl::DeletePreviewTag() {
    const int index = m_nSelectedBox;
    if (index < 0 || index >= int(m_boxes.size()))
        return;
    if (index == m_nCaptionBox) {
        if (!m_note.SetCaption(CaptionInfo{}))
            return;
        m_nCaptionBox = -1;
    } else {
        m_note.RemoveTag(TagIndexOfBox(index));
        if (m_nCaptionBox > index)
            --m_nCaptionBox;
    }
    m_boxes[size_t(index)].CancelInPlaceEdit();
    m_boxes.erase(m_boxes.begin() + index);
    m_nSelectedBox = -1;
    m_nDraggedBox = -1;
    m_bPending = false;
    if (m_pOwner) {
        m_pOwner->m_nTemplateTagIndex = -1;
        m_pOwner->InvalidateThumbPane();
        m_pOwner->RefreshInfoTooltip();
    }
    m_bModified = true;
}

void CTemplatesControl::EditFontsAndColours() {
    if (!HasTemplateShown())
        return;
    CCustomColorsDlg dialog(this);
    dialog.m_crTagBack = m_crTagBack;
    dialog.m_crTagText = m_crTagText;
    dialog.m_crCaptionBack = m_crCaptionBack;
    dialog.m_crCaptionText = m_crCaptionText;
    dialog.m_crCallout = m_crCallout;
    dialog.m_crMatte = m_crMatte;
    dialog.m_pFontTag = &m_fontTag;
    dialog.m_pFontCaption = &m_fontCaption;
    dialog.m_bTemplateMode = true;
    if (RunDialog(dialog) != QDialog::Accepted)
        return;
    m_crTagBack = dialog.m_crTagBack;
    m_crTagText = dialog.m_crTagText;
    m_crCaptionBack = dialog.m_crCaptionBack;
    m_crCaptionText = dialog.m_crCaptionText;
    m_crCallout = dialog.m_crCallout;
    m_crMatte = dialog.m_crMatte;
    m_note.SetTagColor(m_crTagBack);
    m_note.SetTagTextColor(m_crTagText);
    m_note.SetCaptionColor(m_crCaptionBack);
    m_note.SetCaptionTextColor(m_crCaptionText);
    m_note.SetCalloutColor(m_crCallout);
    m_note.SetMatteColor(m_crMatte);
    m_fontTag.SetColor(m_crTagText);
    m_fontCaption.SetColor(m_crCaptionText);
    m_note.SetCaptionFont(m_fontCaption.GetLogFont());
    m_note.SetTagFont(m_fontTag.GetLogFont());
    m_bModified = m_bPending = m_fit.requested = true;
    if (m_pOwner)
        m_pOwner->InvalidateThumbPane();
}

void CTemplatesControl::SetBalloons(bool on) {
    if (on == m_bBalloons)
        return;
    m_bBalloons = on;
    for (CAnnotationEdit& box : m_boxes)
        box.m_bBalloon = on;
    if (m_pOwner)
        m_pOwner->InvalidateThumbPane();
}
