// "Customize Fonts and Colors" of the editor view: the dialog over the view's style, and taking its
// outcome back into the view, the settings and the note.
#include "app/editor/CQuillonEditView.h"

#include "app/document/CQuillonEditDoc.h"
#include "app/shell/Settings.h"
#include "app/widgets/CCustomColorsDlg.h"
#include "app/widgets/DialogResults.h"

void CQuillonEditView::OnCustomizeFontsColors() {
    if (!HasPicture())
        return;
    CommandPrologue();
    CAutoFont tagFont = m_fontTag;
    CAutoFont captionFont = m_fontCaption;
    CCustomColorsDlg dlg(window());
    dlg.m_crTagBack = m_crTagBack;
    dlg.m_crTagText = m_crTagText;
    dlg.m_crCaptionBack = m_crCaptionBack;
    dlg.m_crCaptionText = m_crCaptionText;
    dlg.m_crCallout = m_crCallout;
    dlg.m_crMatte = m_matte.m_crColor;
    dlg.m_pFontTag = &tagFont;
    dlg.m_pFontCaption = &captionFont;
    dlg.m_bTransparentTags = m_bTransparentTags;
    dlg.m_bTransparentCaption = m_bTransparentCaption;
    dlg.m_bBalloons = m_bBalloons;
    dlg.m_bZigzag = m_bZigzagCallouts;
    if (dlg.exec() != IDOK)
        return;
    ApplyFontsAndColors(dlg);
}

void CQuillonEditView::ApplyFontsAndColors(const CCustomColorsDlg& dlg) {
    // 1. The colours.
    m_crTagBack = dlg.m_crTagBack;
    m_crTagText = dlg.m_crTagText;
    m_crCaptionBack = dlg.m_crCaptionBack;
    m_crCaptionText = dlg.m_crCaptionText;
    m_crCallout = dlg.m_crCallout;
    m_matte.m_crColor = dlg.m_crMatte;
    // 2. New defaults apply as far as the picture has no values of its own.
    if (dlg.m_bDefaultsSaved)
        LoadFontsAndColors(true);
    // 3.-4. The flags, and the settings that follow them.
    m_bTransparentTags = dlg.m_bTransparentTags;
    m_bTransparentCaption = dlg.m_bTransparentCaption;
    m_bBalloons = dlg.m_bBalloons;
    m_bZigzagCallouts = dlg.m_bZigzag;
    if (m_bBalloons)
        m_bTransparentTags = m_bTransparentCaption = false;
    WriteSettingDword(setting::TransparentTags, m_bTransparentTags ? 1 : 0);
    WriteSettingDword(setting::TransparentCaption, m_bTransparentCaption ? 1 : 0);
    WriteSettingDword(setting::ShowTagAsEllipse, m_bBalloons ? 1 : 0);
    // 5. The note.
    CQuillNote& note = m_pDoc->m_note;
    note.SetTagColor(m_crTagBack);
    note.SetTagTextColor(m_crTagText);
    note.SetCaptionColor(m_crCaptionBack);
    note.SetCaptionTextColor(m_crCaptionText);
    note.SetCalloutColor(m_crCallout);
    note.SetMatteColor(m_matte.m_crColor);
    if (const CAutoFont* font = dlg.m_pFontTag)
        m_fontTag.CopyLogFont(*font);
    if (const CAutoFont* font = dlg.m_pFontCaption)
        m_fontCaption.CopyLogFont(*font);
    note.SetCaptionFont(m_fontCaption.GetLogFont());
    note.SetTagFont(m_fontTag.GetLogFont());
    note.SetTagTransparency(m_bTransparentTags ? 1 : 0);
    note.SetCaptionTransparency(m_bTransparentCaption ? 1 : 0);
    // 6. Stored box sizes follow a new font.
    if (dlg.m_bTagFontChanged)
        ResizeBoxesToFont(0);
    if (dlg.m_bCaptionFontChanged)
        ResizeBoxesToFont(1);
    for (CAnnotationEdit& box : m_boxes) {
        box.m_bBalloon = m_bBalloons;
        box.m_bZigzag = m_bZigzagCallouts;
    }
    for (int i = 0; i < static_cast<int>(m_boxes.size()); ++i)
        RemeasureBox(i);
    // 7.
    m_pDoc->SetModifiedFlag(true);
    UpdateBalloonTips();
    viewport()->update();
}
