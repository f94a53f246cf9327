#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <string>

class QWidget;

// What the installer's last step ("/fp"), the uninstaller ("/u") and the first normal start do.

// The per-user data folder, "<application data>/Plumavista/", with a trailing '/'.
QString AppDataFolder();
// The program's own file.
QString ExecutablePath();

// The per-user desktop entry that offers "Edit with Plumavista" for JPEG pictures.
QString DesktopEntryPath();
// The entry's text for the given program.
QString DesktopEntryText(const QString& program);
// Writes it (never as the default handler); false when it could not be written.
bool RegisterEditVerbs(const QString& program);
void UnregisterEditVerbs();

// Copies the browser component into the folder the setting names (none: nothing to do).
void InstallBrowserComponent(const QString& program);
void RemoveBrowserComponent();

// Creates the data folder and its "thumbs" subfolder; 0 no data folder, -1 cannot create, 1 done.
int PrepareDataFolder();
// Deletes the data folder with everything in it, following no symbolic link; 0 none, 1 done.
int RemoveDataFolder();
// Deletes path and everything below it; a symbolic link is removed itself, never followed.
bool DeleteTreeNoFollow(const QString& path);

// "FirstRun": 0 -> 1, 1 -> 2, 11 -> 12, others unchanged; returns the old value.
std::uint32_t AdvanceFirstRun();

// When a copy is running: shows notice (may be empty) and asks that copy to close as if the user
// closed its window (with its save question). Does not wait for it.
void CloseRunningCopy(const std::function<void()>& notice);

// "/u". A running copy is shown notice and asked to close, and is waited for until it has ended
// (it may first ask its user about unsaved work). When it stays open, copyStays tells the user so
// and nothing is removed: false. Else the desktop entry and the browser component go, and
// askRemoveData answers the question about deleting the data folder (Yes: true).
bool RunUninstall(const std::function<void()>& notice, const std::function<bool()>& askRemoveData,
                  const std::function<void()>& copyStays = {});
// "/fp".
void RunInstallerLastStep(const QString& program, const std::function<void()>& notice);

// The first-run answers: balloons or classic interface, look for new versions.
struct FirstRunChoice {
    bool balloons = false;
    bool checkVersion = true;
};
// Prepares the data folder and the desktop entry, asks (ask gives the dialog's answers), and keeps
// the answers in the settings.
void RunFirstRun(const QString& program, const std::function<FirstRunChoice()>& ask);
// A user's first start, or a first run after an installation: with no start picture chosen yet,
// "File" names the start picture the program ships (start.jpg), and "State", when never set, makes
// the program open it at start (2). Nothing changes when "File" is set or no start picture is found.
void OfferShippedStartPicture();

// What other parts of the program add to a user's first start (the blog accounts): each named once;
// setting a name again replaces its step. main() sets them.
void SetInstallationStep(const std::string& name, std::function<void()> step);
// Runs the steps in the order of their names.
void RunInstallationSteps();

// The start picture for the balloon interface: "...start.jpg" becomes "...startb.jpg".
QString BalloonStartFile(const QString& file);
