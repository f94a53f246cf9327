#pragma once

#include <functional>
#include <string>

// The page a gallery run ends on.
enum class GalleryEndPage { Complete, Cancel };

// What a gallery run needs of the screen: the progress page's status text and bar, the questions,
// the messages and the final page. The wizard implements it by handing every call to the
// user-interface thread (a question blocks the worker until it is answered); tests script it. The
// run calls it only from its own thread and never touches a widget itself.
class GalleryReporter {
public:
    virtual ~GalleryReporter() = default;

    virtual void SetStatusText(const std::string& text) = 0;
    // 0..100
    virtual void SetProgress(int position) = 0;
    // The overwrite dialog for an existing target: IDC_OVERWRITE, IDC_OVERWRITE_ALL, IDC_SKIP,
    // IDC_SKIP_ALL or IDCANCEL.
    virtual int AskOverwrite(const std::string& path, const std::string& question) = 0;
    // A Yes/No question after a failed resize; true for Yes (go on without that picture).
    virtual bool AskContinue(const std::string& text, const std::string& caption) = 0;
    // An error message with an OK button.
    virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
    virtual void ShowEndPage(GalleryEndPage page) = 0;
    // The worker's stop flag, set by Cancel on the progress page.
    virtual bool IsStopRequested() = 0;
    // Runs fn on the user-interface thread, blocking until it returns; its result.
    virtual int RunOnUiThread(const std::function<int()>& fn) = 0;
};
