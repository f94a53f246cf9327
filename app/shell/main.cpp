#include "app/CQuillonEditApp.h"
#include "app/CQuillonEditDoc.h"
#include "app/CQuillonEditView.h"
#include "app/StringTable.h"
#include "organizer/CBrowserView2.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(LoadString(AFX_IDS_APP_TITLE));
    QApplication::setOrganizationName(QString());
    InstallOrganizerView();
    InstallEditView();
    InstallEditDocument();

    CQuillonEditApp app;
    if (!app.InitInstance(QCoreApplication::arguments().mid(1)))
        return app.ExitInstance();
    QApplication::exec();
    return app.ExitInstance();
}
