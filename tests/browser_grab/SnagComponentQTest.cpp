#include "support/Screenshot.h"
#include "annotation/PathsAndFiles.h"
#include "browser_grab/IPlumavistaSnag.h"
#include "browser_grab/host/GrabHost.h"
#include "index/AlbumFile.h"
#include "index/GrabQueueFile.h"
#include "platform/Image.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "support/LocalHttpsServer.h"
#include "support/TestIsolation.h"

#include <dlfcn.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace {

using pvtest::HttpReply;
using pvtest::LocalHttpsServer;
using pvtest::MakeReply;

// Answers modal dialogs as they come up: each step looks at the active modal widget and says whether it
// has dealt with it, and the script moves on to the next step.
class DialogScript {
public:
    using Step = std::function<bool(QWidget*)>;
    explicit DialogScript(std::vector<Step> steps) : m_steps(std::move(steps)) { Schedule(); }
    bool Finished() const { return m_next == m_steps.size(); }

private:
    // A fresh single-shot timer each time: a running timer does not fire again inside a dialog that its
    // own step opened.
    void Schedule() {
        QTimer::singleShot(20, &m_context, [this] { Poll(); });
    }
    void Poll() {
        Schedule();
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || m_next >= m_steps.size())
            return;
        // A step may open a nested dialog, which the next step answers from inside this call.
        const size_t step = m_next++;
        if (!m_steps[step](modal))
            m_next = step;
    }
    std::vector<Step> m_steps;
    size_t m_next = 0;
    QObject m_context;
};

QPushButton* Button(QWidget* dialog, const char* id) {
    return dialog->findChild<QPushButton*>(id);
}

QLineEdit* Field(QWidget* dialog, const char* id) {
    return dialog->findChild<QLineEdit*>(id);
}

// Presses OK in the grab dialog, after typing a name when one is given.
DialogScript::Step GrabOk(const QString& typedName = {}, QString* albumShown = nullptr) {
    return [=](QWidget* w) {
        if (w->objectName() != "101")
            return false;
        if (!typedName.isNull())
            Field(w, "204")->setText(typedName);
        if (albumShown)
            *albumShown = Field(w, "215")->text();
        Button(w, "1")->click();
        return true;
    };
}

DialogScript::Step GrabCancel() {
    return [](QWidget* w) {
        if (w->objectName() != "101")
            return false;
        Button(w, "2")->click();
        return true;
    };
}

DialogScript::Step AcceptMessage(QString* text) {
    return [text](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box)
            return false;
        *text = box->text();
        box->accept();
        return true;
    };
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Picture() {
    std::string bytes;
    platform::Image(16, 12, QColor(200, 40, 40)).EncodeJpeg(bytes);
    return bytes;
}

std::string PathOf(const std::string& request) {
    const size_t start = request.find(' ') + 1;
    return request.substr(start, request.find(' ', start) - start);
}

HttpReply Site(const std::string& request) {
    static const std::string picture = Picture();
    const std::string path = PathOf(request);
    if (path == "/cat.jpg")
        return MakeReply(200, "image/jpeg", picture);
    if (path == "/page.html")
        return MakeReply(200, "text/html", "<html>a page</html>");
    if (path == "/fake.jpg")
        return MakeReply(200, "image/jpeg", "<html>not a picture</html>");
    if (path == "/huge.jpg")
        return {"HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 70000000\r\n\r\n" + picture};
    if (path == "/to-file")
        return MakeReply(302, "", "", "Location: file:///etc/passwd\r\n");
    if (path == "/to-ftp")
        return MakeReply(302, "", "", "Location: ftp://127.0.0.1/cat.jpg\r\n");
    if (path == "/cut.jpg") // announces more than it sends, then closes
        return {"HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                std::to_string(picture.size() * 2) + "\r\nConnection: close\r\n\r\n" + picture};
    if (path == "/stall")
        return {"", 0};
    if (path == "/slow.jpg") {
        HttpReply reply = MakeReply(200, "image/jpeg", std::string(400000, 'j'));
        reply.stallAfter = reply.bytes.size() - 200000;
        return reply;
    }
    return MakeReply(404, "text/html", "<html>gone</html>");
}

// The loaded component library and its module, for calls without the host.
struct Library {
    Library() {
        handle = ::dlopen(PV_SNAG_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!handle)
            return;
        auto get = reinterpret_cast<nsGetModuleProc>(::dlsym(handle, "NSGetModule"));
        if (get)
            get(nullptr, PV_SNAG_LIBRARY, &module);
    }
    ~Library() {
        if (module)
            module->Release();
        if (handle)
            ::dlclose(handle);
    }
    IPlumavistaSnag* Create() {
        void* snag = nullptr;
        module->CreateInstanceByContractID(nullptr, PLUMAVISTASNAG_CONTRACTID, IPLUMAVISTASNAG_IID, &snag);
        return static_cast<IPlumavistaSnag*>(snag);
    }
    void* handle = nullptr;
    nsIModule* module = nullptr;
};

struct In {
    explicit In(const QString& text) : utf16(text.toStdU16String()) {
        in.data = utf16.data();
        in.length = std::uint32_t(utf16.size());
    }
    std::u16string utf16;
    nsStringIn in;
};

void SetInfo(IPlumavistaSnag* snag, const QString& source, const QString& page, const QString& comments) {
    const In s(source), p(page), c(comments);
    bool ok = false;
    snag->SetImageInfo(&s.in, &p.in, &c.in, &ok);
}

} // namespace

class SnagComponentQTest : public QObject {
    Q_OBJECT
    std::string m_folder;

    std::vector<std::string> FolderFiles() const {
        std::vector<std::string> names;
        for (const QString& n : QDir(QString::fromStdString(m_folder)).entryList(QDir::Files | QDir::Hidden))
            names.push_back(n.toStdString());
        return names;
    }
    std::vector<GrabRecord> Queue() const {
        return GrabQueueFile::DecodeAll(ReadFile(m_folder + GrabQueueFile::kFileName));
    }
    std::unique_ptr<GrabHost> m_host;

    // Runs the host on image with the page and title every grab here uses.
    GrabHostExit RunHost(const std::string& image, std::vector<DialogScript::Step> steps, long stallMs = 0,
                         const std::string& page = "https://www.example.invalid/gallery/") {
        GrabHostConfig config;
        config.library = PV_SNAG_LIBRARY;
        config.caFile = pvtest::GetTestPki().caCert;
        config.stallTimeoutMs = stallMs;
        config.imageUrl = image;
        config.pageUrl = page;
        config.title = "A grey cat";
        m_host = std::make_unique<GrabHost>(config);
        DialogScript script(std::move(steps));
        return m_host->Run();
    }

private slots:
    void init() {
        m_folder = GetGrabbedImagesFolder();
        const QString pictures = QString::fromStdString(GetDocumentsFolder() + "Plumavista Pictures");
        QDir(pictures).removeRecursively();
        QFile::remove(pictures);
        for (const char* value : {"GrabAlbumId", "GrabAlbumName", "GrabFilePath"})
            platform::RegDeleteValue("", value);
        QFile::remove(QString::fromStdString(GetAppDataFolder() + "Albums.dat"));
    }

    void initTestCase() { QVERIFY2(pvtest::GetTestPki().ok, "openssl could not make the test certificates"); }

    void componentSlots() {
        Library lib;
        QVERIFY(lib.module);
        void* object = nullptr;
        QCOMPARE(lib.module->CreateInstance(nullptr, PLUMAVISTASNAG_CID, NS_ISUPPORTS_IID, &object), NS_OK);
        auto* base = static_cast<nsISupports*>(object);
        QCOMPARE(base->AddRef(), 2u);
        QCOMPARE(base->Release(), 1u);

        void* asked = reinterpret_cast<void*>(1);
        QCOMPARE(base->QueryInterface(IPLUMAVISTASNAG_IID, &asked), NS_OK);
        auto* snag = static_cast<IPlumavistaSnag*>(asked);
        QCOMPARE(snag->AddRef(), 3u);
        QCOMPARE(snag->Release(), 2u);
        QCOMPARE(base->QueryInterface(NS_ISUPPORTS_IID, &asked), NS_OK);
        QCOMPARE(base->Release(), 2u);
        const nsIID unknown = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
        QCOMPARE(base->QueryInterface(unknown, &asked), NS_NOINTERFACE);
        QCOMPARE(asked, nullptr);

        char* version = nullptr;
        QCOMPARE(snag->GetComponentVersion(&version), NS_OK);
        QCOMPARE(QByteArray(version), QByteArray("123778"));
        lib.module->Free(version);

        bool ok = true;
        const In empty(QString{});
        QCOMPARE(snag->CommitGrab(&empty.in, &ok), NS_ERROR_NOT_IMPLEMENTED);
        QCOMPARE(snag->Release(), 1u);
        QCOMPARE(base->Release(), 0u);

        object = reinterpret_cast<void*>(1);
        QCOMPARE(lib.module->CreateInstance(base, PLUMAVISTASNAG_CID, IPLUMAVISTASNAG_IID, &object),
                 NS_ERROR_NO_AGGREGATION);
        QCOMPARE(object, nullptr);
        QCOMPARE(lib.module->CreateInstanceByContractID(nullptr, "@plumavista.invalid/Other;1",
                                                        IPLUMAVISTASNAG_IID, &object),
                 NS_ERROR_FACTORY_NOT_REGISTERED);
        QCOMPARE(lib.module->CreateInstance(nullptr, PLUMAVISTASNAG_CID, unknown, &object), NS_NOINTERFACE);
        QCOMPARE(object, nullptr);
    }

    void libraryExportsOnlyItsEntryPoints() {
        QProcess nm;
        nm.start("nm", {"-D", "--defined-only", PV_SNAG_LIBRARY});
        QVERIFY(nm.waitForFinished(30000));
        QStringList symbols;
        for (const QByteArray& line : nm.readAllStandardOutput().split('\n')) {
            if (!line.trimmed().isEmpty())
                symbols << QString(line).section(' ', -1);
        }
        symbols.sort();
        QCOMPARE(symbols, (QStringList{"NSGetModule", "PlumavistaSnagSaveImage"}));
    }

    // The queue and the Referer keep where the picture came from, never the user name and password
    // the addresses may hold.
    void grabQueuesTheRecord_data() {
        QTest::addColumn<bool>("secure");
        QTest::addColumn<bool>("userInfo");
        QTest::newRow("http") << false << false;
        QTest::newRow("https") << true << false;
        QTest::newRow("https, addresses with user and password") << true << true;
        QTest::newRow("http, addresses with user and password") << false << true;
    }
    void grabQueuesTheRecord() {
        QFETCH(bool, secure);
        QFETCH(bool, userInfo);
        LocalHttpsServer server(secure ? LocalHttpsServer::Kind::Https : LocalHttpsServer::Kind::Http, Site);
        const std::string page = userInfo ? "https://me:secret1@www.example.invalid/gallery/"
                                          : "https://www.example.invalid/gallery/";
        std::string image = server.Url("/cat.jpg");
        if (userInfo)
            image.insert(image.find("://") + 3, "me:secret2@");
        QString album;
        QCOMPARE(RunHost(image, {GrabOk({}, &album)}, 0, page), kGrabHostGrabbed);
        QCOMPARE(m_host->ComponentVersion(), std::string("123778"));
        QCOMPARE(album, QString("Default"));
        const std::string target = m_folder + "gallery_1.jpg";
        QCOMPARE(platform::RegReadString("", "GrabFilePath"), target);
        QVERIFY(ReadFile(target) == Picture());
        const std::vector<GrabRecord> queue = Queue();
        QCOMPARE(queue.size(), size_t(1));
        QCOMPARE(queue[0].AlbumId, 0);
        QCOMPARE(queue[0].FilePath, target);
        QCOMPARE(queue[0].RefersTo, std::string("https://www.example.invalid/gallery/"));
        QCOMPARE(queue[0].Comments, std::string("A grey cat"));
        QCOMPARE(queue[0].Source, server.Url("/cat.jpg"));
        // The https page's address goes with the request only when that is https too.
        QCOMPARE(server.Requests().at(0).find("\r\nReferer: https://www.example.invalid/gallery/\r\n") !=
                     std::string::npos,
                 secure);
        QCOMPARE(server.Requests().at(0).find("secret1"), std::string::npos);
        QCOMPARE(platform::RegReadString("", "GrabAlbumName"), std::string("Default"));
        QCOMPARE(platform::RegReadDword("", "GrabAlbumId", 99), 0u);
        QCOMPARE(GrabQueueFile::Take(m_folder).records.size(), size_t(1));
    }

    void targetNames_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("target");
        QTest::newRow("from the page")
            << "http://www.example.invalid/gallery/" << QString() << QStringList{} << "gallery_1.jpg";
        QTest::newRow("query after the dot")
            << "http://example.invalid/cat.photo.jpg?x=1" << QString() << QStringList{} << "cat_photo_1.jpg";
        QTest::newRow("no page") << "" << QString() << QStringList{} << "_1.jpg";
        QTest::newRow("next free number") << ""
                                          << "cat" << QStringList{"cat_1.jpg", "cat_2.jpg"} << "cat_3.jpg";
        QTest::newRow("separators typed") << ""
                                          << "a/b\\c\td" << QStringList{} << "a_b_c_d_1.jpg";
    }
    void targetNames() {
        QFETCH(QString, page);
        QFETCH(QString, typed);
        QFETCH(QStringList, existing);
        QFETCH(QString, target);
        QDir().mkpath(QString::fromStdString(m_folder));
        for (const QString& name : existing)
            std::ofstream(m_folder + name.toStdString()) << "x";
        Library lib;
        IPlumavistaSnag* snag = lib.Create();
        QVERIFY(snag);
        SetInfo(snag, "http://example.invalid/i.jpg", page, "");
        DialogScript script({GrabOk(typed)});
        bool accepted = false;
        QCOMPARE(snag->ShowGrabDialog(&accepted), NS_OK);
        QVERIFY(accepted);
        QCOMPARE(QString::fromStdString(platform::RegReadString("", "GrabFilePath")),
                 QString::fromStdString(m_folder) + target);
        // Nothing saved yet: no record.
        bool ok = true;
        const In empty(QString{});
        QCOMPARE(snag->CommitGrab(&empty.in, &ok), NS_OK);
        QVERIFY(!ok);
        QVERIFY(Queue().empty());
        snag->Release();
    }

    void cancelWritesNothing() {
        Library lib;
        IPlumavistaSnag* snag = lib.Create();
        SetInfo(snag, "http://example.invalid/i.jpg", "http://example.invalid/p", "c");
        DialogScript script({GrabCancel()});
        bool accepted = true;
        QCOMPARE(snag->ShowGrabDialog(&accepted), NS_OK);
        QVERIFY(!accepted);
        QVERIFY(script.Finished());
        for (const char* value : {"GrabAlbumId", "GrabAlbumName", "GrabFilePath"})
            QVERIFY(!platform::RegHasValue("", value));
        QVERIFY(FolderFiles().empty());
        bool ok = true;
        const In empty(QString{});
        QCOMPARE(snag->CommitGrab(&empty.in, &ok), NS_ERROR_NOT_IMPLEMENTED);
        snag->Release();
    }

    void folderThatCannotBeMade() {
        // A file where the pictures folder should be.
        std::ofstream(GetDocumentsFolder() + "Plumavista Pictures") << "in the way";
        Library lib;
        IPlumavistaSnag* snag = lib.Create();
        DialogScript script({GrabOk("cat")});
        bool accepted = true;
        QCOMPARE(snag->ShowGrabDialog(&accepted), NS_ERROR_NOT_IMPLEMENTED);
        QVERIFY(accepted); // left as it was
        QCOMPARE(platform::RegReadString("", "GrabAlbumName"), std::string("Default"));
        QVERIFY(!platform::RegHasValue("", "GrabFilePath"));
        bool ok = true;
        const In empty(QString{});
        QCOMPARE(snag->CommitGrab(&empty.in, &ok), NS_ERROR_NOT_IMPLEMENTED);
        snag->Release();
    }

    void eachObjectKeepsItsOwnGrab() {
        Library lib;
        IPlumavistaSnag* first = lib.Create();
        IPlumavistaSnag* second = lib.Create();
        SetInfo(first, "http://example.invalid/a.jpg", "http://example.invalid/first", "");
        SetInfo(second, "http://example.invalid/b.jpg", "http://example.invalid/second", "");
        DialogScript script({GrabOk()});
        bool accepted = false;
        QCOMPARE(first->ShowGrabDialog(&accepted), NS_OK);
        QCOMPARE(QString::fromStdString(platform::RegReadString("", "GrabFilePath")),
                 QString::fromStdString(m_folder + "first_1.jpg"));
        first->Release();
        second->Release();
    }

    void noApplicationThreadNoDialog() {
        Library lib;
        IPlumavistaSnag* snag = lib.Create();
        nsresult rv = NS_ERROR_FAILURE;
        bool accepted = true;
        std::thread other([&] { rv = snag->ShowGrabDialog(&accepted); });
        other.join();
        QCOMPARE(rv, NS_OK);
        QVERIFY(!accepted);
        snag->Release();
    }

    void savedAlbumIsOffered() {
        platform::RegWriteString("", "GrabAlbumName", "Trips");
        platform::RegWriteDword("", "GrabAlbumId", 2);
        LocalHttpsServer server(LocalHttpsServer::Kind::Http, Site);
        QString album;
        QCOMPARE(RunHost(server.Url("/cat.jpg"), {GrabOk({}, &album)}), kGrabHostGrabbed);
        QCOMPARE(album, QString("Trips"));
        QCOMPARE(Queue().at(0).AlbumId, 2);
    }

    void albumPickerShowsReachableAlbums() {
        auto album = [](int32_t id, int32_t parent, const char* name, const char* note = "") {
            AlbumFileRecord rec;
            rec.Id = id;
            rec.Parent = parent;
            rec.Name = name;
            rec.Comment = note;
            return rec;
        };
        QDir().mkpath(QString::fromStdString(GetAppDataFolder()));
        std::ofstream(GetAppDataFolder() + "Albums.dat", std::ios::binary) << EncodeAlbumsFile(
            {album(1, 0, "Default"), album(2, 0, "Trips"), album(3, 2, "Rome", "Spring 2024"),
             album(4, 5, "Lost A"), album(5, 4, "Lost B"), album(0, 0, "Zero"), album(6, 0, "Self loop"),
             album(6, 6, "Under itself")});
        platform::RegWriteString("", "GrabAlbumName", "Trips");
        platform::RegWriteDword("", "GrabAlbumId", 2);

        QStringList shown;
        QString preselected, note, albumAfter;
        bool okEnabledAtStart = true;
        Library lib;
        IPlumavistaSnag* snag = lib.Create();
        SetInfo(snag, "https://example.invalid/photos/colosseum.jpg",
                "https://www.example.invalid/rome/forum.html", "The forum at dawn");
        DialogScript script({
            [](QWidget* w) {
                if (w->objectName() != "101")
                    return false;
                pvtest::Screenshot(w, "grab-dialog.png");
                Button(w, "207")->click();
                return true;
            },
            [&](QWidget* w) {
                if (w->objectName() != "209")
                    return false;
                auto* tree = w->findChild<QTreeWidget*>("202");
                for (QTreeWidgetItemIterator it(tree); *it; ++it)
                    shown << QString((*it)->parent() ? "-" : "") + (*it)->text(0);
                preselected = tree->currentItem() ? tree->currentItem()->text(0) : QString();
                okEnabledAtStart = Button(w, "1")->isEnabled();
                tree->setCurrentItem(tree->findItems("Rome", Qt::MatchRecursive).value(0));
                note = w->findChild<QPlainTextEdit*>("204")->toPlainText();
                pvtest::Screenshot(w, "grab-album-picker.png");
                Button(w, "1")->click();
                return true;
            },
            [&](QWidget* w) {
                if (w->objectName() != "101")
                    return false;
                albumAfter = Field(w, "215")->text();
                Button(w, "1")->click();
                return true;
            },
        });
        bool accepted = false;
        QCOMPARE(snag->ShowGrabDialog(&accepted), NS_OK);
        QVERIFY(accepted);
        QCOMPARE(shown, (QStringList{"Default", "Trips", "-Rome", "Zero", "Self loop", "-Under itself"}));
        QCOMPARE(preselected, QString("Trips"));
        QVERIFY(!okEnabledAtStart);
        QCOMPARE(note, QString("Spring 2024"));
        QCOMPARE(albumAfter, QString("Rome"));
        QCOMPARE(platform::RegReadDword("", "GrabAlbumId", 0), 3u);
        QCOMPARE(platform::RegReadString("", "GrabAlbumName"), std::string("Rome"));
        snag->Release();
    }

    void failedDownloadsLeaveNothing_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        const int http = int(LocalHttpsServer::Kind::Http);
        QTest::newRow("404") << http << "/gone.jpg"
                             << "status 404";
        QTest::newRow("text/html") << http << "/page.html"
                                   << "\"text/html\"";
        QTest::newRow("html labelled jpeg") << http << "/fake.jpg"
                                            << "not a JPEG, PNG, GIF or BMP";
        QTest::newRow("oversized") << http << "/huge.jpg"
                                   << "larger than 64 MB";
        QTest::newRow("redirect to file") << http << "/to-file"
                                          << "not http or https";
        QTest::newRow("redirect to ftp") << http << "/to-ftp"
                                         << "not http or https";
        QTest::newRow("untrusted") << int(LocalHttpsServer::Kind::HttpsSelfSigned) << "/cat.jpg"
                                   << "certificate";
        QTest::newRow("stalled") << http << "/stall"
                                 << "stopped answering";
        QTest::newRow("cut short") << http << "/cut.jpg"
                                   << "ended before the whole image had arrived";
    }
    void failedDownloadsLeaveNothing() {
        QFETCH(int, kind);
        QFETCH(QString, path);
        QFETCH(QString, reason);
        LocalHttpsServer server(LocalHttpsServer::Kind(kind), Site);
        QString shown;
        QCOMPARE(RunHost(server.Url(path.toStdString()), {GrabOk("cat"), AcceptMessage(&shown)}, 500),
                 kGrabHostFailed);
        QVERIFY2(shown.contains(reason), qPrintable(shown));
        QCOMPARE(m_host->LastMessage(), shown);
        QVERIFY(FolderFiles().empty());
    }

    // An image argument that is no web address is refused at once, by name, before any dialog.
    void imageArgumentThatIsNoAddress_data() {
        QTest::addColumn<QString>("image");
        QTest::newRow("a file name") << "cat.jpg";
        QTest::newRow("a path") << "/home/someone/cat.jpg";
        QTest::newRow("a host without a scheme") << "www.example.invalid/cat.jpg";
        QTest::newRow("a scheme without a host") << "https://";
        QTest::newRow("a local file's address") << "file:///home/someone/cat.jpg";
    }
    void imageArgumentThatIsNoAddress() {
        QFETCH(QString, image);
        QString shown;
        bool grabDialog = false;
        const DialogScript::Step accept = AcceptMessage(&shown);
        const DialogScript::Step grab = GrabOk("cat");
        // A grab dialog, should one show, is answered; the step waits on for the message.
        const DialogScript::Step message = [&](QWidget* w) {
            if (grab(w))
                grabDialog = true;
            return accept(w);
        };
        QCOMPARE(RunHost(image.toStdString(), {message}), kGrabHostFailed);
        QVERIFY(!grabDialog);
        QVERIFY2(shown.contains("\"" + image + "\" is not a web address"), qPrintable(shown));
        QVERIFY2(!shown.contains("could not be reached"), qPrintable(shown));
        QCOMPARE(m_host->LastMessage(), shown);
        QVERIFY(FolderFiles().empty());
        QVERIFY(Queue().empty());
    }

    void cancelDuringTheDownload() {
        LocalHttpsServer server(LocalHttpsServer::Kind::Http, Site);
        bool sawProgress = false;
        const GrabHostExit result =
            RunHost(server.Url("/slow.jpg"), {GrabOk("cat"), [&](QWidget* w) {
                                                  auto* progress = qobject_cast<QProgressDialog*>(w);
                                                  if (!progress || progress->value() <= 0)
                                                      return false;
                                                  sawProgress = true;
                                                  progress->findChild<QPushButton*>()->click();
                                                  return true;
                                              }});
        QCOMPARE(result, kGrabHostCancelled);
        QVERIFY(sawProgress);
        QVERIFY(FolderFiles().empty());
    }

    void argumentsOfTheHost() {
        GrabHostConfig config;
        QVERIFY(GrabHost::ParseArguments({"--ca-file", "ca.pem", "http://a/i.jpg", "http://a/", "Title"},
                                         config));
        QCOMPARE(config.caFile, std::string("ca.pem"));
        QCOMPARE(config.imageUrl, std::string("http://a/i.jpg"));
        QCOMPARE(config.pageUrl, std::string("http://a/"));
        QCOMPARE(config.title, std::string("Title"));
        QVERIFY(!GrabHost::ParseArguments({}, config));
        QVERIFY(!GrabHost::ParseArguments({"a", "b", "c", "d"}, config));
        QVERIFY(!GrabHost::ParseArguments({"--unknown", "a"}, config));
        // After "--", or after the image's address, a value that looks like an option is a value.
        struct Values {
            QStringList args;
            bool ok;
            std::string image, page, title;
        };
        const Values valueCases[] = {
            {{"--", "--i.jpg", "--page", "--library"}, true, "--i.jpg", "--page", "--library"},
            {{"--ca-file", "ca.pem", "--", "--i.jpg"}, true, "--i.jpg", "", ""},
            {{"http://a/i.jpg", "http://a/", "--help"}, true, "http://a/i.jpg", "http://a/", "--help"},
            {{"http://a/i.jpg", "--library", "x.so"}, true, "http://a/i.jpg", "--library", "x.so"},
            {{"--i.jpg"}, false, "", "", ""},
        };
        for (const Values& c : valueCases) {
            GrabHostConfig values;
            QCOMPARE(GrabHost::ParseArguments(c.args, values), c.ok);
            if (!c.ok)
                continue;
            QCOMPARE(values.imageUrl, c.image);
            QCOMPARE(values.pageUrl, c.page);
            QCOMPARE(values.title, c.title);
            QVERIFY(values.library.empty());
        }

        // The program itself refuses a wrong command line without any window.
        QProcess program;
        program.start(PV_GRAB_HOST, {"--unknown"});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitCode(), int(kGrabHostFailed));
        QVERIFY(program.readAllStandardError().contains("Usage: plumavista-grab"));
    }
};

PV_QTEST_MAIN(SnagComponentQTest)
#include "SnagComponentQTest.moc"
