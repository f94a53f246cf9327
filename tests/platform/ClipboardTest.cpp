#include "platform/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>
#include <thread>

TEST(Clipboard, OffersOnlyLocalFilesAndOnlyOnTheUserInterfaceThread) {
    EXPECT_TRUE(platform::ClipboardFilePaths().empty()); // no application yet

    int argc = 1;
    char name[] = "clipboard-test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile("/pictures/a.jpg"), QUrl("https://example.org/b.jpg"),
                   QUrl::fromLocalFile(QString::fromUtf8("/pictures/caf\xC3\xA9 2.jpg"))});
    QGuiApplication::clipboard()->setMimeData(data);

    EXPECT_EQ(platform::ClipboardFilePaths(),
              (std::vector<std::string>{"/pictures/a.jpg", "/pictures/caf\xC3\xA9 2.jpg"}));
    std::vector<std::string> fromWorker{"unset"};
    std::thread worker([&] { fromWorker = platform::ClipboardFilePaths(); });
    worker.join();
    EXPECT_TRUE(fromWorker.empty());

    QGuiApplication::clipboard()->setText("just text");
    EXPECT_TRUE(platform::ClipboardFilePaths().empty());
}
