#include "app/document/CQuillonEditDoc.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/StringTable.h"
#include "export/GalleryRunners.h"
#include "organizer/CBrowserView2.h"
#include "platform/QuitOnSignals.h"
#include "publish/BlogRunner.h"
#include "publish/FlickrRunner.h"

#include <QApplication>

int main(int argc, char** argv) {
    platform::IgnoreFileSizeSignal();
    // Before anything else: the named picture decodes while the rest of the program starts.
    StartNamedPictureEarly(argc, argv);
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(LoadString(AFX_IDS_APP_TITLE));
    QApplication::setOrganizationName(QString());
    platform::QuitOnTerminationSignals();
    InstallOrganizerView();
    InstallEditView();
    InstallEditDocument();
    InstallGalleryRunners();
    InstallFlickrRunner();
    InstallBlogRunner();

    CQuillonEditApp app;
    // Not QCoreApplication::arguments(): it turns the bytes of a name that is not UTF-8 into U+FFFD.
    if (!app.InitInstance(CommandLineArguments(argc, argv)))
        return app.ExitInstance();
    QApplication::exec();
    return app.ExitInstance();
}
