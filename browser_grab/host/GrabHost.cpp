/*
 * Drives the grab component outside a browser. Run checks that the image address is a web address
 * and opens the library. Grab then resolves the two exported entry points, creates the component
 * through the module and makes its calls in order: version, image info, grab dialog, save, commit.
 * The save runs on a worker thread while a modal progress dialog keeps the event loop turning, and
 * the Cancel button sets an atomic flag that the save receives. Every failed run goes through
 * Fail, which shows a warning and keeps the text, and m_message also carries the library's save
 * message back from SaveWithProgress.
 */
#include "browser_grab/host/GrabHost.h"

#include "browser_grab/GrabStrings.h"
#include "browser_grab/IPlumavistaSnag.h"
#include "platform/HttpClient.h"
#include "platform/QuitOnSignals.h"
#include "platform/Registry.h"
#include "platform/ThreadHandover.h"
#include "platform/widgets/PlainText.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QProgressDialog>

#include <dlfcn.h>
#include <memory>
#include <thread>

namespace {

// Releases a component reference when it goes out of scope.
template <class T> struct Releaser {
    void operator()(T* object) const {
        if (object)
            object->Release();
    }
};
// Owns one reference and releases it when destroyed; a null pointer is skipped.
template <class T> using ComponentPtr = std::unique_ptr<T, Releaser<T>>;

// The in member points into this object's own text, so the object must stay alive and in place for
// as long as in is passed on.
struct InString {
    explicit InString(const std::string& utf8) : text(QString::fromStdString(utf8).toStdU16String()) {
        in.data = text.data();
        in.length = std::uint32_t(text.size());
    }
    std::u16string text;
    nsStringIn in;
};

} // namespace

GrabHost::GrabHost(GrabHostConfig config) : m_config(std::move(config)) {}

bool GrabHost::ParseArguments(const QStringList& args, GrabHostConfig& config) {
    QStringList positional;
    // Options come first; after "--" or the first address every argument is a value, so a page title
    // that starts with "--" is a title.
    bool options = true;
    for (int i = 0; i < args.size(); ++i) {
        if (!options) {
            positional << args[i];
        } else if (args[i] == "--") {
            options = false;
        } else if ((args[i] == "--library" || args[i] == "--ca-file") && i + 1 < args.size()) {
            (args[i] == "--library" ? config.library : config.caFile) = args[i + 1].toStdString();
            ++i;
        } else if (args[i].startsWith("--")) {
            // This catches an unknown option, and also "--library" or "--ca-file" given as the
            // last argument with no value after it.
            return false;
        } else {
            positional << args[i];
            options = false;
        }
    }
    if (positional.isEmpty() || positional.size() > 3)
        return false;
    // value() gives an empty string for a missing position, so the page address and title may be
    // left empty.
    config.imageUrl = positional.value(0).toStdString();
    config.pageUrl = positional.value(1).toStdString();
    config.title = positional.value(2).toStdString();
    return true;
}

// Shows the warning and keeps the text, so LastMessage reports the same words the user saw.
GrabHostExit GrabHost::Fail(const QString& message) {
    m_message = message;
    platform::ShowPlainMessage(nullptr, QMessageBox::Warning, GrabString(IDS_GRAB_DLG_TITLE), message);
    return kGrabHostFailed;
}

GrabHostExit GrabHost::Run() {
    // Cleared first so LastMessage describes this run only.
    m_message.clear();
    // A browser only ever offers the grab on an image it has loaded from the web.
    if (!platform::IsWebAddress(m_config.imageUrl))
        return Fail(GrabString(IDS_GRAB_SAVE_NOT_ADDRESS).arg(QString::fromStdString(m_config.imageUrl)));
    // Kept loaded: the component's dialogs and resources may still be referred to by Qt afterwards.
    void* library = ::dlopen(m_config.library.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library)
        return Fail(GrabString(IDS_GRAB_HOST_NO_LIBRARY).arg(QString::fromStdString(m_config.library)));
    const GrabHostExit result = Grab(library);
    ::dlclose(library);
    return result;
}

GrabHostExit GrabHost::Grab(void* library) {
    auto getModule = reinterpret_cast<nsGetModuleProc>(::dlsym(library, "NSGetModule"));
    void* save = ::dlsym(library, "PlumavistaSnagSaveImage");
    nsIModule* rawModule = nullptr;
    // Both symbols must resolve before the module is asked for, so a library missing either one is
    // refused as a whole.
    if (!getModule || !save || NS_FAILED(getModule(nullptr, m_config.library.c_str(), &rawModule)))
        return Fail(GrabString(IDS_GRAB_HOST_NO_LIBRARY).arg(QString::fromStdString(m_config.library)));
    ComponentPtr<nsIModule> module(rawModule);
    void* rawSnag = nullptr;
    if (NS_FAILED(module->CreateInstanceByContractID(nullptr, PLUMAVISTASNAG_CONTRACTID, IPLUMAVISTASNAG_IID,
                                                     &rawSnag)))
        return Fail(GrabString(IDS_GRAB_HOST_NO_COMPONENT));
    // Declared after module, so it is released first; both are released before Run closes the
    // library.
    ComponentPtr<IPlumavistaSnag> snag(static_cast<IPlumavistaSnag*>(rawSnag));

    char* version = nullptr;
    if (snag->GetComponentVersion(&version) == NS_OK && version) {
        m_version = version;
        // The version text is returned to the module's allocator rather than freed here.
        module->Free(version);
    }
    const InString source(m_config.imageUrl), page(m_config.pageUrl), title(m_config.title);
    bool ok = false;
    snag->SetImageInfo(&source.in, &page.in, &title.in, &ok);
    bool accepted = false;
    if (NS_FAILED(snag->ShowGrabDialog(&accepted)))
        return Fail(GrabString(IDS_GRAB_HOST_NO_FOLDER));
    if (!accepted)
        return kGrabHostCancelled;

    // The save target is the stored "GrabFilePath" value read at this moment. Cancelling the
    // progress dialog counts as a user cancel, not a failure.
    const int saved = SaveWithProgress(save, platform::RegReadString("", "GrabFilePath"));
    if (saved == kSnagSaveCancelled)
        return kGrabHostCancelled;
    // m_message now holds the library's own message, left there by SaveWithProgress.
    if (saved != kSnagSaveOk)
        return Fail(m_message);
    const InString empty({});
    ok = false;
    // The grab counts only when the call succeeds and also reports ok.
    if (snag->CommitGrab(&empty.in, &ok) != NS_OK || !ok)
        return Fail(GrabString(IDS_GRAB_HOST_NOT_QUEUED));
    return kGrabHostGrabbed;
}

int GrabHost::SaveWithProgress(void* saveProc, const std::string& target) {
    auto save = reinterpret_cast<PlumavistaSnagSaveImageProc>(saveProc);
    // A 0..0 range makes QProgressDialog show a busy bar until the first report gives a total.
    QProgressDialog progress(GrabString(IDS_GRAB_HOST_DOWNLOADING), QObject::tr("Cancel"), 0, 0);
    progress.setWindowTitle(GrabString(IDS_GRAB_DLG_TITLE));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    progress.setAutoReset(false);
    progress.setAutoClose(false);

    std::atomic<int> cancel{0};
    QObject::connect(&progress, &QProgressDialog::canceled, [&cancel] { cancel = 1; });
    QEventLoop loop;
    PlumavistaSnagSaveRequest request;
    request.url = m_config.imageUrl.c_str();
    request.referer = m_config.pageUrl.c_str();
    request.target = target.c_str();
    request.caFile = m_config.caFile.empty() ? nullptr : m_config.caFile.c_str();
    request.stallTimeoutMs = m_config.stallTimeoutMs;
    request.cancel = &cancel;
    request.user = &progress;
    // Called on the worker thread, so the dialog is updated only through PostTo.
    request.progress = [](void* user, long long done, long long total) {
        auto* to = static_cast<QProgressDialog*>(user);
        // Progress is shown in kilobytes so large files fit the dialog's int range.
        platform::PostTo(to, [to, done, total] {
            to->setMaximum(int(total / 1024));
            // For example, if done is 3,000,000 and total is 2,048,000, the value is capped at
            // 2000 KiB, equal to the maximum. With an unknown total of 0, the maximum stays 0.
            to->setValue(int(std::min(done, total > 0 ? total : done) / 1024));
        });
    };

    int result = kSnagSaveFailed;
    // Zeroed, so the message stays empty if the save writes none.
    char message[1024] = {};
    progress.show();
    // The worker captures request, message, result and loop by reference; the join below keeps all
    // of them alive until it ends.
    std::thread worker([&] {
        result = save(&request, message, sizeof message);
        platform::PostTo(&loop, [&loop] { loop.quit(); });
    });
    loop.exec();
    if (platform::TerminationRequested())
        cancel = 1; // the program is asked to end: the download stops and its file goes
    // result and message are read only after the join, once the worker can no longer write them.
    worker.join();
    m_message = QString::fromUtf8(message);
    return result;
}
