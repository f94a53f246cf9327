#pragma once

#include "publish/CBlogUploadWizard.h"

struct ShareOutcome;
struct ShareRequest;
class CQuillonEditView;

// Installs the runner of Publish Image to Blog into the share hooks, and the writing of the
// installation's blog accounts into a user's first start; main() calls it once.
void InstallBlogRunner();
// The installation's blog accounts (see ProviderFactory::WriteInstallationAccounts) under the names
// users know the services by.
void WriteInstallationBlogAccounts();

// Runs the blog wizard for the picture open in the editor view and hands back how it ended.
ShareOutcome RunBlogWizard(const ShareRequest& request);

// The post's two pictures from the editor view (user-interface thread).
BlogUploadCopies EditViewUploadCopies(CQuillonEditView* view);
