// plumavista-grab [--] IMAGE-URL [PAGE-URL [TITLE]]: grabs a web image into an album as a browser would
// through the grab component. Exit 0 grabbed, 1 cancelled, 2 failed.
#include "browser_grab/GrabStrings.h"
#include "browser_grab/host/GrabHost.h"
#include "platform/QuitOnSignals.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    platform::QuitOnTerminationSignals();
    GrabHostConfig config;
    if (!GrabHost::ParseArguments(app.arguments().mid(1), config)) {
        std::fprintf(stderr, "%s\n", GrabString(IDS_GRAB_HOST_USAGE).toUtf8().constData());
        return kGrabHostFailed;
    }
    if (config.library.empty())
        config.library = (QCoreApplication::applicationDirPath() + "/libPlumavistaSnag.so").toStdString();
    return GrabHost(config).Run();
}
