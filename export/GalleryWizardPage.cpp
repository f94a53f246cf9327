/*
 * Helpers the gallery wizard pages share: the typed wizard, an OK-only refusal prompt titled like
 * the wizard, and a number read that is checked against a range and refused with the field's own
 * label.
 */
#include "export/GalleryWizardPage.h"

#include "app/document/DocumentPrompts.h"
#include "app/shell/StringTable.h"
#include "export/GallerySettings.h"
#include "export/GalleryWizard.h"

#include <QLineEdit>

GalleryWizard* GalleryWizardPage::Sheet() const {
    return static_cast<GalleryWizard*>(wizard());
}

void GalleryWizardPage::Refuse(const QString& text) const {
    ShowPrompt(const_cast<GalleryWizardPage*>(this), text, wizard() ? wizard()->windowTitle() : QString(),
               PromptButtons::Ok);
}

bool GalleryWizardPage::ReadNumber(const QLineEdit* edit, unsigned labelId, const GalleryRange& range,
                                   int& out) const {
    bool ok = false;
    // The text is trimmed, so " 12 " reads as 12; an empty or non-numeric text fails toInt and
    // falls through to the refusal.
    const int value = edit->text().trimmed().toInt(&ok);
    if (ok && value >= range.min && value <= range.max) {
        out = value;
        return true;
    }
    QString label = LoadString(labelId);
    // The label's trailing colon is dropped, so "Width:" appears as "Width" inside the message.
    if (label.endsWith(QLatin1Char(':')))
        label.chop(1);
    Refuse(LoadString(IDS_GALLERY_NOT_A_NUMBER).arg(label).arg(range.min).arg(range.max));
    return false;
}

#include "moc_GalleryWizardPage.cpp"
