#pragma once

#include "publish/CBlogUploadWizard.h"

struct ShareOutcome;
struct ShareRequest;
class CQuillonEditView;

// Installs the runner of Publish Image to Blog into the share hooks; main() calls it once.
void InstallBlogRunner();

// Runs the blog wizard for the picture open in the editor view and hands back how it ended.
ShareOutcome RunBlogWizard(const ShareRequest& request);

// The post's two pictures from the editor view (user-interface thread).
BlogUploadCopies EditViewUploadCopies(CQuillonEditView* view);
