/*
 * Connects the blog upload wizard to the share hooks. RunBlogWizard runs the wizard modally with
 * the editor's caption and a copy maker that asks the view for the post's pictures, then turns the
 * page the wizard ended on into a ShareOutcome. InstallBlogRunner registers it together with a
 * first-start step that writes the installation's blog accounts.
 */
#include "publish/BlogRunner.h"

#include "app/editor/CQuillonEditView.h"
#include "app/shell/InstallSteps.h"
#include "app/shell/ShareHooks.h"
#include "app/shell/StringTable.h"
#include "publish/core/BlogProvider.h"
#include "publish/core/BlogServiceLinks.h"
#include "publish/core/ProviderFactory.h"

BlogUploadCopies EditViewUploadCopies(CQuillonEditView* view) {
    BlogUploadCopies copies;
    if (!view)
        return copies;
    copies.picture = view->MakeUploadCopy();
    // False when MakeUploadCopy hands back the document's own path, so that file is never deleted.
    copies.pictureIsCopy = copies.picture != view->GetDocumentPath();
    // The merged copy is made only when an upload copy exists; with no view both paths stay empty.
    if (!copies.picture.isEmpty())
        copies.merged = view->MakeMergedUploadCopy();
    return copies;
}

ShareOutcome RunBlogWizard(const ShareRequest& request) {
    CBlogUploadWizard wizard(request.title, request.parent, CBlogUploadWizard::PageAccount);
    if (g_pEditView)
        wizard.m_strCaption = g_pEditView->GetCaptionText();
    // The lambda reads g_pEditView when the wizard calls it, not when it is stored.
    wizard.m_copyMaker = [] { return EditViewUploadCopies(g_pEditView); };
    wizard.DoModal();

    const BlogUploadResult& result = wizard.m_result;
    ShareOutcome outcome;
    switch (wizard.EndPage()) {
    case CBlogUploadWizard::PageSucceeded:
        outcome.end = ShareOutcome::End::Finished;
        outcome.service = result.accountName;
        outcome.url = result.url;
        break;
    case CBlogUploadWizard::PageError:
        outcome.end = ShareOutcome::End::Failed;
        // The service is named from the current provider, or left empty when none was chosen.
        outcome.service =
            QString::fromStdString(g_pCurrentBlogProvider ? g_pCurrentBlogProvider->GetName() : "");
        outcome.errorText = result.errorReason;
        outcome.errorContext = result.errorKind;
        outcome.errorCode = result.errorCode;
        break;
    // Any other end page, such as the account, data, upload or cancelled page, counts as a cancel.
    default:
        outcome.end = ShareOutcome::End::Cancelled;
        break;
    }
    return outcome;
}

void WriteInstallationBlogAccounts() {
    const ProviderFactory::AccountNames names = {
        BlogServiceLinks::ClassicAccountName(),
        LoadString(IDS_BLOG_ACCOUNT_WEB_FORM).toStdString(),
        LoadString(IDS_BLOG_ACCOUNT_COMBINED).toStdString(),
        LoadString(IDS_BLOG_ACCOUNT_JOURNAL).toStdString(),
        LoadString(IDS_BLOG_ACCOUNT_PHOTOS).toStdString(),
        LoadString(IDS_BLOG_ACCOUNT_TOKEN).toStdString(),
    };
    ProviderFactory::WriteInstallationAccounts(names);
}

void InstallBlogRunner() {
    SetShareRunner(ShareWizard::Blog, RunBlogWizard);
    SetInstallationStep("blog accounts", WriteInstallationBlogAccounts);
}
