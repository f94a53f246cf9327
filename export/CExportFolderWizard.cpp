/*
 * Builds the folder gallery wizard: folder page, image page, then the shared run pages. It holds
 * its settings in m_settings, which are loaded when the wizard is built and saved when it is
 * destroyed. The export and the source-folder check each hand m_settings to a GalleryRun with a
 * reporter. The wizard's own reporter drives the real run, and PromptReporter serves the check.
 */
#include "export/CExportFolderWizard.h"

#include "app/document/DocumentPrompts.h"
#include "export/CHtmlExportFolderPage.h"
#include "export/CHtmlExportImagePage.h"
#include "export/GalleryReporter.h"
#include "export/GalleryRun.h"

namespace {

// The folder check before the run: only its messages are shown.
class PromptReporter : public GalleryReporter {
public:
    explicit PromptReporter(QWidget* owner) : m_owner(owner) {}
    void SetStatusText(const std::string&) override {}
    void SetProgress(int) override {}
    int AskOverwrite(const std::string&, const std::string&) override { return 0; }
    bool AskContinue(const std::string&, const std::string&) override { return false; }
    void ShowMessage(const std::string& text, const std::string& caption) override {
        ShowPrompt(m_owner, QString::fromStdString(text), QString::fromStdString(caption), PromptButtons::Ok);
    }
    void ShowEndPage(GalleryEndPage) override {}
    bool IsStopRequested() override { return false; }
    int RunOnUiThread(const std::function<int()>& fn) override { return fn(); }

private:
    QWidget* m_owner;
};

} // namespace

CExportFolderWizard::CExportFolderWizard(const QString& title, QWidget* parent) : GalleryWizard(title, parent) {
    setObjectName(QStringLiteral("CExportFolderWizard"));
    m_pFolderPage = new CHtmlExportFolderPage;
    m_pImagePage = new CHtmlExportImagePage;
    setPage(0, m_pFolderPage);
    setPage(1, m_pImagePage);
    // The run pages come after pages 0 and 1.
    AddRunPages();
    setStartId(0);
    LoadSettings();
}

CExportFolderWizard::~CExportFolderWizard() {
    // Stops any export still running before its settings are saved.
    StopRun();
    SaveSettings();
}

void CExportFolderWizard::SetFileList(const std::vector<std::string>* files, const std::string& label,
                                      int kind) {
    // Only the pointer is kept, so the list must outlive the wizard.
    m_settings.SetFileList(files, label, kind);
}

void CExportFolderWizard::LoadSettings() {
    m_settings.LoadSettings(GetCurrentPictureFolder());
}

void CExportFolderWizard::SaveSettings() const {
    m_settings.SaveSettings();
}

bool CExportFolderWizard::RunExport(GalleryReporter& reporter) {
    GalleryRun run(m_settings, reporter);
    return run.RunExport();
}

std::string CExportFolderWizard::GetResetDestination() const {
    return m_settings.GetResetDestination(GetCurrentPictureFolder());
}

bool CExportFolderWizard::ValidateSourceFolder(QWidget* parent) {
    // Any problem is reported through a prompt owned by parent, and nothing else is shown.
    PromptReporter reporter(parent);
    GalleryRun run(m_settings, reporter);
    return run.ValidateSourceFolder();
}

#include "moc_CExportFolderWizard.cpp"
