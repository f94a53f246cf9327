// The tags presentation of the editor view: its script file, starting, stopping and the tick, and
// the two script dialogs' commands.
#include "app/editor/CQuillonEditView.h"

#include "annotation/PathsAndFiles.h"
#include "app/document/CQuillonEditDoc.h"
#include "app/editor/CDlgScript.h"
#include "app/editor/CDlgStepScript.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CommandIds.h"
#include "app/shell/StringTable.h"
#include "app/widgets/DialogResults.h"
#include "app/widgets/FormatText.h"
#include "index/CFilesDB.h"
#include "platform/FileNames.h"

#include <QAction>
#include <QFile>

// The result is 0 when there is no picture, when the lookup fails or when the stored id is not
// positive, so callers test for id < 1.
int CQuillonEditView::GetPictureId() const {
    if (!HasPicture())
        return 0;
    // The path as it is: names differ by case on this file system.
    int32_t id = 0;
    if (!GetFilesDB().GetImageId(platform::PathBytes(m_pDoc->m_strPath), id))
        return 0;
    return id > 0 ? id : 0;
}

// The result is the number of steps loaded, or 0. m_steps is cleared only once the file has been
// read, so a missing or unreadable file leaves the old steps in place. A script saved for 5 boxes
// on a picture that now has 4 leaves m_steps empty and returns 0.
int CQuillonEditView::LoadPresentationScript() {
    const int id = GetPictureId();
    if (id < 1)
        return 0;
    const std::string path = GetThumbScriptPath(id);
    PresentationScript script;
    if (path.empty() || !ReadPresentationScriptFile(path, script))
        return 0;
    m_steps.clear();
    m_bScriptModified = false;
    // A script saved for more boxes than the picture has now no longer fits it.
    if (m_nBoxes < script.boxCount)
        return 0;
    m_steps = std::move(script.steps);
    return static_cast<int>(m_steps.size());
}

bool CQuillonEditView::SavePresentationScript(int pictureId) {
    // Nothing is written without boxes or with fewer than two steps. The modified flag clears only
    // after a successful write.
    if (m_nBoxes == 0 || m_steps.size() < 2)
        return false;
    const std::string path = GetThumbScriptPath(pictureId);
    if (path.empty())
        return false;
    if (!WritePresentationScriptFile(path, {m_nBoxes, m_steps}))
        return false;
    m_bScriptModified = false;
    return true;
}

void CQuillonEditView::OnTagsPresentation() {
    // The command toggles: a running presentation stops, and otherwise one starts from step 0 with
    // its counter at 0. Any slide show is stopped either way.
    StopSlideShow();
    if (m_presentationTimer.isActive()) {
        StopTagPresentation();
        UpdateCommandStates();
        return;
    }
    m_bPresentation = true;
    m_nPresentationStep = 0;
    m_nPresentationSeconds = 0;
    ApplyStepVisibility();
    m_presentationTimer.start();
    viewport()->update();
    UpdateCommandStates();
}

int CQuillonEditView::StepSeconds(int position) const {
    const int s = FindStep(position);
    // A position that FindStep cannot map gives 0 seconds.
    return s >= 0 ? m_steps[s].seconds : 0;
}

// Each tick adds one to the current step's counter. When the counter reaches the step's seconds,
// the next step starts. For a step of 3 seconds, the third tick moves on.
void CQuillonEditView::OnPresentationTick() {
    const int n = static_cast<int>(m_steps.size());
    const int s = m_nPresentationStep < n ? FindStep(m_nPresentationStep) : -1;
    if (s >= 0) {
        ++m_nPresentationSeconds;
        int d = m_steps[s].seconds;
        if (m_nPresentationSeconds >= d) {
            ++m_nPresentationStep;
            m_nPresentationSeconds = 0;
            if (m_nPresentationStep < n) {
                // d takes the new step's length, so the status text reports that step rather than
                // the one that just ended.
                d = StepSeconds(m_nPresentationStep);
                ApplyStepVisibility();
            } else if (m_bPresentationLoop) {
                m_nPresentationStep = 0;
                d = StepSeconds(0);
                ApplyStepVisibility();
            } else {
                // Without looping, the presentation ends after the last step: the timer stops and
                // the status pane is cleared.
                m_bPresentation = false;
                m_presentationTimer.stop();
                ShowStatusPane(QString());
                UpdateCommandStates();
            }
        }
        if (m_bPresentation) {
            const QString step = QString::number(m_nPresentationStep + 1);
            // A one-second step shows only "step of count". Other steps also show the elapsed
            // second, counted from 1. Step 2 of 4 at counter 0 with d = 5 formats 2, 4, 1 and 5.
            const QString text =
                d == 1 ? FormatText(LoadString(IDS_PRESENTATION_STEP), {step, QString::number(n)})
                       : FormatText(LoadString(IDS_PRESENTATION_STEP_SECONDS),
                                    {step, QString::number(n), QString::number(m_nPresentationSeconds + 1),
                                     QString::number(d)});
            ShowStatusPane(text);
        }
    }
    // The selection is cleared on every tick, whether or not a step was found.
    SelectBox(-1);
    viewport()->update();
}

void CQuillonEditView::OnCustomizeTagsPresentation() {
    CommandPrologue();
    if (!HasPicture())
        return;
    int width = 0;
    int height = 0;
    m_pDoc->m_note.GetImageSize(width, height);
    // The dialog gets the picture id and the picture size from the note.
    CDlgScript dlg(this, window());
    dlg.m_nPictureId = GetPictureId();
    dlg.m_cxPicture = width;
    dlg.m_cyPicture = height;
    if (dlg.exec() != IDOK)
        return;
    m_bPresentationLoop = dlg.m_bRepeat;
    // After OK, the loop setting is taken from the dialog. With two or more steps,
    // OnTagsPresentation is called, and it stops a running presentation instead of restarting it.
    if (m_steps.size() > 1)
        OnTagsPresentation();
}

void CQuillonEditView::OnAddTagToPresentationStep() {
    CommandPrologue();
    CDlgStepScript dlg(this, window());
    dlg.m_nTag = m_nSelected;
    if (dlg.exec() != IDOK)
        return;
    // The script is marked modified on every OK. The box is appended only when both the tag and
    // the step index are in range.
    m_bScriptModified = true;
    if (dlg.m_nTag >= 0 && dlg.m_nTag < m_nBoxes && dlg.m_nStep >= 0 &&
        dlg.m_nStep < static_cast<int>(m_steps.size()))
        m_steps[static_cast<size_t>(dlg.m_nStep)].boxes.push_back(dlg.m_nTag);
}

bool CQuillonEditView::OnDialogCommand(int id) {
    // The return value tells whether the id was handled here. Both presentation ids toggle the
    // same presentation.
    switch (id) {
    case ID_TAGS_PRESENTATION:
    case ID_RUN_TAGS_PRESENTATION:
        OnTagsPresentation();
        return true;
    case ID_CUSTOMIZE_TAGS_PRESENTATION:
        OnCustomizeTagsPresentation();
        return true;
    case ID_ADD_TAG_TO_PRESENTATION_STEP:
        OnAddTagToPresentationStep();
        return true;
    case ID_CUSTOMIZE_FONTS_COLORS:
        OnCustomizeFontsColors();
        return true;
    default:
        return false;
    }
}

void CQuillonEditView::UpdateDialogCommandStates() {
    CMainFrame* frame = Frame();
    if (!frame)
        return;
    const bool picture = HasPicture();
    // Customizing needs a picture with boxes. Adding to a step also needs a valid selection and at
    // least two steps. Ids that have no action in the frame are skipped.
    const bool selected = m_nSelected >= 0 && m_nSelected < m_nBoxes;
    const std::pair<int, bool> states[] = {
        {ID_CUSTOMIZE_TAGS_PRESENTATION, picture && m_nBoxes > 0},
        {ID_ADD_TAG_TO_PRESENTATION_STEP, picture && selected && m_steps.size() > 1},
    };
    for (const auto& [id, enabled] : states)
        if (QAction* a = frame->Action(id))
            a->setEnabled(enabled);
}
