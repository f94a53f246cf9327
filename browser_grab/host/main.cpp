// plumavista-grab [--] IMAGE-URL [PAGE-URL [TITLE]]: grabs a web image into an album as a browser would
// through the grab component. Exit 0 grabbed, 1 cancelled, 2 failed.
#include "browser_grab/GrabStrings.h"
#include "browser_grab/host/GrabHost.h"
#include "platform/QuitOnSignals.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

const char* const kSnagLibrary = "libPlumavistaSnag.so";

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    platform::QuitOnTerminationSignals();
    GrabHostConfig config;
    if (!GrabHost::ParseArguments(app.arguments().mid(1), config)) {
        std::fprintf(stderr, "%s\n", GrabString(IDS_GRAB_HOST_USAGE).toUtf8().constData());
        return kGrabHostFailed;
    }
    if (config.library.empty()) {
        // Beside the host in the build tree; once installed, in the private library folder its
        // rpath names. The path is spelled out: a loader search by name would start from whoever
        // calls dlopen, which is not always this program.
        const QString folder = QCoreApplication::applicationDirPath();
        const QString beside = folder + "/" + kSnagLibrary;
        const QString installed = folder + "/" + PV_SNAG_INSTALL_DIR + "/" + kSnagLibrary;
        config.library =
            (QFileInfo(beside).isFile() ? beside : QFileInfo(installed).absoluteFilePath()).toStdString();
    }
    return GrabHost(config).Run();
}
