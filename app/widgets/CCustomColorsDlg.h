#pragma once

#include "annotation/GdiRecords.h"
#include "app/boxes/CAutoFont.h"

#include <QDialog>

#include <functional>

class CSampleButton;
class QCheckBox;
class QPushButton;

// "Customize Fonts and Colors": the tag and caption fonts with their text colours, backgrounds and
// transparency, the callout and mat colours, balloons and zigzag callouts of one picture (or, in
// template mode, of a tag template, without the four check boxes).
//
// The caller sets the colours, the two font pointers, the flags and m_bTemplateMode, runs exec(),
// and after IDOK reads the colours, the flags and the changed/saved flags. The dialog edits copies
// of the caller's fonts and writes them back only on OK; "Save As Default" writes the settings at
// once.
class CCustomColorsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCustomColorsDlg(QWidget* parent = nullptr);
    ~CCustomColorsDlg() override;

    int exec() override;
    // Fills the controls from the members (exec runs it first).
    void OnInitDialog();
    void accept() override;

    // The fonts being edited (copies of the caller's); null when the caller gave none.
    const CAutoFont* TagFont() const { return m_pFontTag ? &m_fontTag : nullptr; }
    const CAutoFont* CaptionFont() const { return m_pFontCaption ? &m_fontCaption : nullptr; }

    // Commands, as the buttons run them.
    void OnTagText();
    void OnCaptionText();
    void OnTagBackground();
    void OnCaptionBackground();
    void OnCalloutColor();
    void OnMatteColor();
    void OnTransparentChanged(bool tags);
    void OnBalloonsChanged();
    void OnSaveDefault(bool tags);
    void OnResetFromDefault(bool tags);

    QCheckBox* TransparentTagsBox() const { return m_chkTransparentTags; }
    QCheckBox* TransparentCaptionBox() const { return m_chkTransparentCaption; }
    QCheckBox* BalloonsBox() const { return m_chkBalloons; }
    QCheckBox* ZigzagBox() const { return m_chkZigzag; }

    COLORREF m_crTagBack = 0xAAFFFF;
    COLORREF m_crTagText = 0;
    COLORREF m_crCaptionBack = 0xC8FFC8;
    COLORREF m_crCaptionText = 0;
    COLORREF m_crCallout = 0;
    COLORREF m_crMatte = 0;
    CAutoFont* m_pFontTag = nullptr;     // not owned; written on OK
    CAutoFont* m_pFontCaption = nullptr; // not owned; written on OK
    bool m_bTagFontChanged = false;
    bool m_bCaptionFontChanged = false;
    bool m_bDefaultsSaved = false;
    bool m_bTemplateMode = false;
    CSampleButton* m_btnTagSample = nullptr;
    CSampleButton* m_btnCaptionSample = nullptr;
    CSampleButton* m_btnExtraSample = nullptr;
    bool m_bTransparentTags = false;
    bool m_bTransparentCaption = false;
    bool m_bBalloons = false;
    bool m_bZigzag = false;

    // The font and colour pickers; tests put their own in. True when the user accepted.
    std::function<bool(CAutoFont& font, QWidget* parent)> m_chooseFont;
    std::function<bool(COLORREF& color, QWidget* parent)> m_chooseColor;

private:
    void TakeControls();
    void FillControls();
    void ChooseColor(COLORREF& color);
    void ChooseText(CAutoFont& font, bool& changed, COLORREF& text);
    void RepaintSamples();

    CAutoFont m_fontTag;
    CAutoFont m_fontCaption;
    QCheckBox* m_chkBalloons = nullptr;
    QCheckBox* m_chkTransparentTags = nullptr;
    QCheckBox* m_chkTransparentCaption = nullptr;
    QCheckBox* m_chkZigzag = nullptr;
};

// The stock pickers: the font dialog (the font itself as the start) and the colour dialog.
bool ChooseFontDialog(CAutoFont& font, QWidget* parent);
bool ChooseColorDialog(COLORREF& color, QWidget* parent);
