// Finding text in the open picture's tags and caption, and the find panel's place in the window.

#include "app/editor/CQuillonEditView.h"

#include "app/document/CQuillonEditDoc.h"
#include "app/editor/CEVFindDlg.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/StringTable.h"
#include "platform/CaseFold.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>

namespace {

// Narrower windows hide the panel; below the second width it shows its search row only.
constexpr int kHidePanelWidth = 500;
constexpr int kCompactPanelWidth = 780;
// Pixels left between the panel's right side and the main window's right edge.
constexpr int kPanelRightGap = 20;

// Both the wanted text and each box's text go through here with the same flags, so without the
// CaseSensitive bit both sides are folded by platform::FoldCase before the plain substring search.
std::string Comparable(const std::string& text, unsigned flags) {
    return (flags & CEVFindDlg::CaseSensitive) ? text : platform::FoldCase(text);
}

} // namespace

// Makes the panel at most once: a second call keeps the existing panel, and nothing is made while
// the view has no main frame.
void CQuillonEditView::CreateFindPanel() {
    CMainFrame* frame = Frame();
    if (m_pFindPanel || !frame)
        return;
    m_pFindPanel = new CEVFindDlg(this, frame);
}

QString CQuillonEditView::GetFindText() const {
    return m_pFindPanel ? m_pFindPanel->GetSearchText() : QString();
}

void CQuillonEditView::SetFindText(const QString& text, bool force) {
    if (m_pFindPanel)
        m_pFindPanel->SetSearchText(text, force);
}

// Any nonzero mode asks for the panel. It still stays hidden without a picture, in organize mode,
// or in a main window narrower than kHidePanelWidth.
void CQuillonEditView::ShowFindPanel(int mode) {
    if (!m_pFindPanel)
        return;
    // Never over an empty window: the panel searches the open picture's tags.
    const bool show = mode != 0 && HasPicture() && !m_bOrganizeMode && window()->width() >= kHidePanelWidth;
    m_pFindPanel->SetPanelMode(0);
    m_pFindPanel->setVisible(show);
    // PositionFindPanel and RefreshFind read this flag rather than the widget's own visibility.
    m_pFindPanel->m_bVisible = show;
    if (show) {
        PositionFindPanel();
        m_pFindPanel->raise();
    }
}

void CQuillonEditView::SetFindPanelMode(int mode) {
    if (m_pFindPanel)
        m_pFindPanel->SetPanelMode(mode);
}

void CQuillonEditView::ShowFindPanelIfTags() {
    ShowFindPanel(m_bShowTags && m_nBoxes > 0 ? 1 : 0);
}

// Worked example: a window 1000 wide with a panel 300 wide puts the panel's left at 1000 - 20 -
// 300 = 680, in the full layout since 1000 ≥ 780. At width 600 the panel is compact, and below 500
// it is hidden.
void CQuillonEditView::PositionFindPanel() {
    if (m_bOrganizeMode || !m_pFindPanel || !m_pFindPanel->m_bVisible)
        return;
    QWidget* main = window();
    if (main->width() < kHidePanelWidth) {
        m_pFindPanel->hide();
        return;
    }
    m_pFindPanel->SetCompact(main->width() < kCompactPanelWidth);
    m_pFindPanel->SetPanelMode(0);
    m_pFindPanel->adjustSize();
    // Just above the bottom of the editor, at the window's right edge.
    const QPoint viewBottomRight = mapTo(main, QPoint(width(), height()));
    const QSize size = m_pFindPanel->size();
    m_pFindPanel->move(main->width() - kPanelRightGap - size.width(),
                       viewBottomRight.y() - size.height() - 2);
    m_pFindPanel->raise();
}

// Forgets the current match, so the next FindNextInTags starts over. The panel shows again only
// while tags are shown and the note has an annotation.
void CQuillonEditView::ResetFindPanel() {
    m_bFindActive = false;
    m_nFindIndex = -1;
    if (!m_pFindPanel)
        return;
    m_pFindPanel->SetFindNextMode(false);
    m_pFindPanel->SetStatusText(LoadString(IDS_FIND_IN_FILE_STATUS));
    ShowFindPanel(m_bShowTags && HasPicture() && m_pDoc->m_note.HasAnnotation() ? 1 : 0);
}

// Does nothing unless a find is active, and repaints only if some box carried a mark.
// FindAllInTags passes false so the panel keeps its next mode.
void CQuillonEditView::ClearFindMarks(bool resetMode) {
    if (!m_bFindActive)
        return;
    bool any = false;
    for (CAnnotationEdit& box : m_boxes) {
        any = any || box.m_nFindMark != 0;
        box.m_nFindMark = 0;
    }
    if (any)
        viewport()->update();
    m_nFindIndex = -1;
    if (m_pFindPanel) {
        if (resetMode)
            m_pFindPanel->SetFindNextMode(false);
        m_pFindPanel->SetStatusText(LoadString(IDS_FIND_IN_FILE_STATUS));
    }
    m_bFindActive = false;
}

// Returns -1 for empty text or no boxes, otherwise 0 whatever the count. Each matching box gets
// mark 1. For example, two matches among three boxes put 2 in place of "%d" and leave the find
// active.
int CQuillonEditView::FindAllInTags(const QString& text, unsigned flags) {
    if (text.isEmpty() || m_boxes.empty()) {
        m_bFindActive = false;
        if (m_pFindPanel)
            m_pFindPanel->SetStatusText(LoadString(IDS_FIND_NOTHING));
        return -1;
    }
    ClearFindMarks(false);
    const std::string wanted = Comparable(text.toStdString(), flags);
    int count = 0;
    for (CAnnotationEdit& box : m_boxes) {
        const bool hit = Comparable(box.m_strText, flags).find(wanted) != std::string::npos;
        box.m_nFindMark = hit ? 1 : 0;
        count += hit ? 1 : 0;
    }
    if (m_pFindPanel) {
        m_pFindPanel->SetStatusText(
            count > 0 ? LoadString(IDS_FIND_FOUND).replace(QStringLiteral("%d"), QString::number(count))
                      : LoadString(IDS_FIND_NOTHING));
    }
    viewport()->update();
    m_nFindIndex = -1;
    m_bFindActive = count > 0;
    return 0;
}

// Returns -1 for empty text or no boxes, 0 when nothing more matches, and 1 on a hit. The hit gets
// mark 2 and the previous current box goes back to mark 1.
int CQuillonEditView::FindNextInTags(const QString& text, unsigned flags) {
    if (text.isEmpty() || m_boxes.empty())
        return -1;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::string wanted = Comparable(text.toStdString(), flags);
    const int n = static_cast<int>(m_boxes.size());
    const int p = m_nFindIndex;
    const bool cycle = (flags & CEVFindDlg::Cycle) != 0;
    auto matches = [&](int i) {
        return Comparable(m_boxes[i].m_strText, flags).find(wanted) != std::string::npos;
    };
    int found = -1;
    if (flags & CEVFindDlg::Backward) {
        // A current index outside 0..n starts at the end. Worked example, n = 5, p = 2, cycling:
        // boxes 1 and 0 are checked, then 4, 3 and 2, so the current box comes last.
        const int start = p > n || p < 0 ? n : p;
        for (int i = start - 1; i >= 0 && found < 0; --i)
            found = matches(i) ? i : -1;
        for (int i = n - 1; cycle && i >= start && found < 0; --i)
            found = matches(i) ? i : -1;
    } else {
        // Worked example, n = 5, p = 2, cycling: boxes 3 and 4 are checked, then 0, 1 and 2.
        // Without cycling and with p = -1, start is -1 and boxes 0 to 4 are checked once.
        const int start = cycle && (p >= n || p < 0) ? 0 : p;
        for (int i = start + 1; i < n && found < 0; ++i)
            found = matches(i) ? i : -1;
        for (int i = 0; cycle && start >= 0 && i <= start && found < 0; ++i)
            found = matches(i) ? i : -1;
    }
    QApplication::restoreOverrideCursor();
    const bool pValid = p >= 0 && p < n;
    // Without a valid current box the index is reset; otherwise the index stays and the status
    // says there are no more matches.
    if (found < 0) {
        if (!pValid)
            m_nFindIndex = -1;
        else if (m_pFindPanel)
            m_pFindPanel->SetStatusText(LoadString(IDS_FIND_NO_MORE));
        return 0;
    }
    if (pValid)
        m_boxes[p].m_nFindMark = 1;
    m_nFindIndex = found;
    m_boxes[found].m_nFindMark = 2;
    const IntRect frame = m_boxes[found].GetFrameRect();
    const QPoint s = ScrollPosition();
    const IntRect visible = IntRect::FromSize(s.x(), s.y(), viewport()->width(), viewport()->height());
    // Scrolls only when the box's frame is not wholly in view, bringing its top-left to 10 pixels
    // from the corner, never below 0.
    if (frame.left < visible.left || frame.top < visible.top || frame.right > visible.right ||
        frame.bottom > visible.bottom) {
        RecalcLayout();
        horizontalScrollBar()->setValue(std::max(0, frame.left - 10));
        verticalScrollBar()->setValue(std::max(0, frame.top - 10));
    }
    viewport()->update();
    if (m_pFindPanel) {
        const QString boxText = QString::fromStdString(m_boxes[found].m_strText);
        const Qt::CaseSensitivity cs =
            (flags & CEVFindDlg::CaseSensitive) ? Qt::CaseSensitive : Qt::CaseInsensitive;
        // If QString's case rule does not find the text where FoldCase did, indexOf gives -1 and
        // the highlight starts at 0.
        const int pos = std::max(0, static_cast<int>(boxText.indexOf(text, 0, cs)));
        m_pFindPanel->ShowMatch(boxText, pos, pos + static_cast<int>(text.size()));
    }
    return 1;
}

// The panel's visibility is always re-evaluated. A refresh of the marks runs once per setting of
// m_bRefreshFind, and always without case sensitivity.
void CQuillonEditView::RefreshFind() {
    if (m_pFindPanel)
        ShowFindPanelIfTags();
    if (!m_bRefreshFind)
        return;
    if (m_pFindPanel && m_pFindPanel->m_bVisible) {
        FindAllInTags(m_pFindPanel->GetSearchText(), m_pFindPanel->Flags() & ~CEVFindDlg::CaseSensitive);
        if (m_bFindActive)
            m_pFindPanel->SetFindNextMode(true);
    }
    m_bRefreshFind = false;
}

// Ctrl+F: the panel shows and takes the focus.
void CQuillonEditView::OnFindTags() {
    if (!m_pFindPanel || !HasPicture())
        return;
    ShowFindPanel(1);
    // ShowFindPanel may still leave the panel hidden (no picture, organize mode, narrow window),
    // so focus goes to it only when it shows.
    if (m_pFindPanel->isVisible()) {
        m_pFindPanel->Combo()->setFocus();
        m_pFindPanel->Combo()->lineEdit()->selectAll();
    }
}
