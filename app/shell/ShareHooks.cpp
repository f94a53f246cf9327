/*
 * Keeps a registry that maps each sharing wizard to the function that runs it, and maps menu
 * command ids to wizards. The registry is a function-local map guarded by a mutex, so runners can
 * be installed, removed and queried from any thread.
 */
#include "app/shell/ShareHooks.h"

#include "app/shell/CommandIds.h"

#include <map>
#include <mutex>

namespace {

std::mutex& RunnersLock() {
    static std::mutex lock;
    return lock;
}

// Function-local statics are created on first use, so registration works even during other static
// initialisation.
std::map<ShareWizard, ShareRunner>& Runners() {
    static std::map<ShareWizard, ShareRunner> runners;
    return runners;
}

} // namespace

void SetShareRunner(ShareWizard wizard, ShareRunner runner) {
    std::lock_guard<std::mutex> lock(RunnersLock());
    if (runner)
        Runners()[wizard] = std::move(runner);
    else
        Runners().erase(wizard);
}

bool HasShareRunner(ShareWizard wizard) {
    std::lock_guard<std::mutex> lock(RunnersLock());
    return Runners().count(wizard) != 0;
}

// The runner is copied while the lock is held and called after it is released, so a modal run does
// not block SetShareRunner or HasShareRunner, and a runner may call them itself.
ShareOutcome RunShareWizard(const ShareRequest& request) {
    ShareRunner runner;
    {
        std::lock_guard<std::mutex> lock(RunnersLock());
        const auto it = Runners().find(request.wizard);
        if (it == Runners().end())
            return {};
        runner = it->second;
    }
    return runner(request);
}

// Several Flickr commands share one wizard, and no command here returns Regions.
std::optional<ShareWizard> ShareWizardOf(int commandId) {
    switch (commandId) {
    case ID_PUBLISH_TO_BLOG:
        return ShareWizard::Blog;
    case ID_FLICKR:
    case ID_IMPORT_FROM_FLICKR:
    case ID_EXPORT_IMAGE_FLICKR:
    case ID_EXPORT_FOLDER_FLICKR:
        return ShareWizard::Flickr;
    case ID_EXPORT_FOLDER_HTML:
        return ShareWizard::Gallery;
    case ID_EXPORT_IMAGE_HTML:
        return ShareWizard::ImageHtml;
    default:
        return std::nullopt;
    }
}
