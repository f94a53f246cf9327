#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

// The sharing wizards the document's launchers start. app links neither publish nor export, so the
// program's main() (and each wizard's library) installs a runner per wizard; a command whose wizard
// has no runner stays disabled.
// ImageHtml is the current picture's own page (Export Image To HTML); Regions the editor's region
// export once its folder is proposed (the export dialog, then the files or the regions gallery).
enum class ShareWizard { Blog, Flickr, Gallery, ImageHtml, Regions };

// What a launcher hands its wizard.
struct ShareRequest {
    ShareWizard wizard = ShareWizard::Blog;
    QWidget* parent = nullptr;
    QString title;       // "Blog Upload", "Flickr Wizard" or "Export Wizard"
    QString picturePath; // the document's picture (blog, photo-sharing)
    int mode = 0;        // photo-sharing: 1 exports the one picture, 0 shows every page
    bool importOnly = false;
    bool startAtExportParams = false;
    QString folder; // photo-sharing folder to export, gallery source folder; empty: the wizard's own
    bool hasFileList = false;
    QStringList files; // a selection of the organizer
    QString label;     // gallery: the selection's label and kind
    int kind = 0;
    bool fromOrganizer = false; // Export Image To HTML run by the organizer
};

// How a wizard run ended, for the sharing history.
struct ShareOutcome {
    enum class End { Finished, Failed, Cancelled };
    End end = End::Cancelled;
    QString service;      // the account or service the run used
    QString url;          // the address of what was published; may be empty
    QString errorText;    // never a password, cookie, body or address query
    int errorContext = 0; // the error kind
    int errorCode = 0;
};

// Runs the wizard modally and returns when it is closed.
using ShareRunner = std::function<ShareOutcome(const ShareRequest&)>;
// An empty runner removes the wizard again.
void SetShareRunner(ShareWizard wizard, ShareRunner runner);
bool HasShareRunner(ShareWizard wizard);
// The installed runner's outcome; Cancelled when none is installed.
ShareOutcome RunShareWizard(const ShareRequest& request);

// The wizard a share command starts; nothing for other commands.
std::optional<ShareWizard> ShareWizardOf(int commandId);
