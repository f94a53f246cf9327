/*
 * Offers the Flickr operations as radio buttons, and nextId routes the wizard by whichever one is
 * checked. initializePage hides "Export current image" when the wizard has no file path. If that
 * hidden button held the check, the check moves to "Export images", so a hidden choice is never
 * the one taken.
 */
#include "publish/CFlickrOperationPage.h"

#include "publish/CFlickrWizard.h"

#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

CFlickrOperationPage::CFlickrOperationPage()
    : FlickrWizardPage(199, QStringLiteral("Choose Desired Flickr Operation")) {
    m_exportCurrent = new QRadioButton(QStringLiteral("Export current image"), this);
    m_exportCurrent->setObjectName(QStringLiteral("1073"));
    m_exportImages = new QRadioButton(QStringLiteral("Export images"), this);
    m_exportImages->setObjectName(QStringLiteral("1131"));
    m_importImages = new QRadioButton(QStringLiteral("Import images"), this);
    m_importImages->setObjectName(QStringLiteral("1132"));
    // Default choice; initializePage may move it when no picture is open.
    m_exportCurrent->setChecked(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakeLogo(this));
    layout->addWidget(MakeLabel(QStringLiteral("Please choose desired operation with Flickr:"), this));
    layout->addWidget(m_exportCurrent);
    layout->addWidget(m_exportImages);
    layout->addWidget(m_importImages);
    layout->addSpacing(12);
    layout->addWidget(MakeLabel(QStringLiteral("All operations preserve your tags and caption!"), this));
    layout->addStretch();
}

void CFlickrOperationPage::initializePage() {
    const CFlickrWizard* sheet = Sheet();
    const bool current = sheet && !sheet->m_strFilePath.empty();
    m_exportCurrent->setVisible(current);
    // The check moves only when the hidden button held it, so a choice the user made is kept.
    if (!current && m_exportCurrent->isChecked())
        m_exportImages->setChecked(true);
}

int CFlickrOperationPage::nextId() const {
    // Import is tested first. The two export choices differ in their parameters page.
    if (m_importImages->isChecked())
        return CFlickrWizard::kImportLoginPage;
    if (m_exportCurrent->isChecked())
        return CFlickrWizard::kExportFileParamsPage;
    return CFlickrWizard::kExportParamsPage;
}

#include "moc_CFlickrOperationPage.cpp"
