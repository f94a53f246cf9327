/*
 * Checks the clipboard helpers against a real QGuiApplication clipboard. ClipboardFilePaths reads
 * the file URLs, ClipboardFilesAreCut reads the cut mark, and SetClipboardFiles writes both. Each
 * test builds its own application; without one, and on any thread but the one running it, the
 * reader returns an empty list. Paths are raw byte strings, so a name that is not UTF-8 must
 * survive the round trip through the percent-encoded uri-list.
 */
#include "platform/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>
#include <thread>

TEST(Clipboard, OffersOnlyLocalFilesAndOnlyOnTheUserInterfaceThread) {
    // Called before any QGuiApplication exists, the reader must return an empty list.
    EXPECT_TRUE(platform::ClipboardFilePaths().empty()); // no application yet

    int argc = 1;
    char name[] = "clipboard-test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    // The clipboard takes ownership of data through setMimeData, so the test does not delete it.
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile("/pictures/a.jpg"), QUrl("https://example.org/b.jpg"),
                   QUrl::fromLocalFile(QString::fromUtf8("/pictures/caf\xC3\xA9 2.jpg"))});
    QGuiApplication::clipboard()->setMimeData(data);

    // The web URL is dropped, and only the two local files come back, in order, with é as UTF-8
    // bytes.
    EXPECT_EQ(platform::ClipboardFilePaths(),
              (std::vector<std::string>{"/pictures/a.jpg", "/pictures/caf\xC3\xA9 2.jpg"}));
    std::vector<std::string> fromWorker{"unset"};
    // The preset "unset" shows that the call from the worker really ran and replaced the value
    // with an empty list.
    std::thread worker([&] { fromWorker = platform::ClipboardFilePaths(); });
    worker.join();
    EXPECT_TRUE(fromWorker.empty());

    // Plain text holds no URLs, so no paths come back.
    QGuiApplication::clipboard()->setText("just text");
    EXPECT_TRUE(platform::ClipboardFilePaths().empty());
}

TEST(Clipboard, FileListsCarryTheCutMark) {
    int argc = 1;
    char name[] = "clipboard-test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    // a name that is not UTF-8 keeps its bytes, for this program and for others
    const std::vector<std::string> paths{"/pictures/Trip", "/pictures/caf\xC3\xA9.jpg", "/pictures/caf\xE9 2.jpg"};
    for (bool cut : {true, false}) {
        platform::SetClipboardFiles(paths, cut);
        EXPECT_EQ(platform::ClipboardFilePaths(), paths);
        EXPECT_EQ(platform::ClipboardFilesAreCut(), cut);
        // Each entry ends with CRLF, the last one included, and the list is the same whether or
        // not the files are cut.
        EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data("text/uri-list"),
                  "file:///pictures/Trip\r\nfile:///pictures/caf%C3%A9.jpg\r\nfile:///pictures/caf%E9%202.jpg\r\n");
    }

    // marks left by other programs
    struct Case {
        const char* format;
        QByteArray mark;
        bool cut;
    };
    // In the GNOME format only a first line of exactly "cut" marks a cut, so "cutting" does not.
    // In the KDE format "1" means cut and "0" does not. A mark in any other format never counts as
    // a cut.
    const Case cases[] = {
        {"x-special/gnome-copied-files", "cut\nfile:///a.jpg", true},
        {"x-special/gnome-copied-files", "copy\nfile:///a.jpg", false},
        {"x-special/gnome-copied-files", "cutting\nfile:///a.jpg", false},
        {"application/x-kde-cutselection", "1", true},
        {"application/x-kde-cutselection", "0", false},
        {"text/plain", "cut", false},
    };
    for (const Case& c : cases) {
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile("/a.jpg")});
        data->setData(c.format, c.mark);
        QGuiApplication::clipboard()->setMimeData(data);
        EXPECT_EQ(platform::ClipboardFilesAreCut(), c.cut) << c.format << " " << c.mark.constData();
    }
}
