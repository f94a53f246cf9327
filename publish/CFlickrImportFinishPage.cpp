/*
 * Ends the import with three links: to the destination folder in the organizer, to the first
 * downloaded file in the editor, and to the folder on the desktop. Each handler reads the wizard's
 * fields at click time. The organizer and file links close the wizard, and the folder link leaves
 * it open. OnSetActive disables the file link when no file was recorded.
 */
#include "publish/CFlickrImportFinishPage.h"

#include "app/document/DocumentPrompts.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/widgets/CVektLinkCtrl.h"
#include "publish/CFlickrWizard.h"

#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

CFlickrImportFinishPage::CFlickrImportFinishPage()
    : FlickrWizardPage(183, QStringLiteral("Import Photos from Flickr - Finished - Step 5 of 5")) {
    const QString organizer = QStringLiteral("Open destination folder in Organizer");
    const QString first = QStringLiteral("Open first downloaded file with Plumavista");
    const QString folder = QStringLiteral("Open destination folder in Windows Explorer");
    m_organizer = MakeLink(organizer, organizer, this, "1042");
    m_firstFile = MakeLink(first, first, this, "1070");
    m_folder = MakeLink(folder, folder, this, "1071");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakeLogo(this));
    layout->addWidget(MakeLabel(QStringLiteral("Your photos were succesfully downloaded from Flickr."), this));
    layout->addWidget(MakeLabel(QStringLiteral("You can Also:"), this));
    layout->addWidget(m_organizer);
    layout->addWidget(m_firstFile);
    layout->addWidget(m_folder);
    layout->addStretch();
    OnLinkClick(m_organizer, this, [this] {
        if (CFlickrWizard* sheet = Sheet()) {
            sheet->OpenFolderInOrganizer();
            // The wizard is closed with result 0 right after the folder is handed over.
            sheet->EndWizard(0);
        }
    });
    OnLinkClick(m_firstFile, this, [this] {
        CFlickrWizard* sheet = Sheet();
        if (!sheet || sheet->m_strFirstDownloadedFile.empty())
            return;
        // The path is copied into a QString before EndWizard, so opening the document no longer
        // reads the wizard's fields.
        const QString path = QString::fromStdString(sheet->m_strFirstDownloadedFile);
        sheet->EndWizard(0);
        if (CQuillonEditApp* app = AfxGetApp())
            app->OpenDocumentFile(path);
    });
    OnLinkClick(m_folder, this, [this] {
        // An empty folder does nothing, and this link does not close the wizard.
        if (CFlickrWizard* sheet = Sheet(); sheet && !sheet->m_strFolder.empty())
            OpenWithDesktop(QUrl::fromLocalFile(QString::fromStdString(sheet->m_strFolder)));
    });
}

void CFlickrImportFinishPage::OnSetActive() {
    CFlickrWizard* sheet = Sheet();
    // Recomputed on every activation so the link follows the latest download; having no wizard
    // also disables it.
    m_firstFile->setEnabled(sheet && !sheet->m_strFirstDownloadedFile.empty());
}

#include "moc_CFlickrImportFinishPage.cpp"
