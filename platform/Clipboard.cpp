/*
 * Reads and writes the desktop clipboard as a list of local files through Qt's application
 * clipboard. Each entry point first checks that a QGuiApplication exists and that the caller is on
 * its thread; otherwise it does nothing or returns empty. Writing offers the same paths in three
 * forms so file managers and text editors can each take them. The cut-or-copy flag is carried in
 * two desktop marks, which the reader checks in turn.
 */
#include "platform/Clipboard.h"

#include "platform/FileNames.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>
#include <QUrl>

namespace platform {

std::vector<std::string> ClipboardFilePaths() {
    std::vector<std::string> paths;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr || QThread::currentThread() != app->thread())
        return paths;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data == nullptr || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            paths.push_back(PathOfUrl(url));
    }
    return paths;
}

namespace {

const QMimeData* ClipboardData() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr || QThread::currentThread() != app->thread())
        return nullptr;
    return QGuiApplication::clipboard()->mimeData();
}

const char kGnomeMark[] = "x-special/gnome-copied-files";
const char kKdeMark[] = "application/x-kde-cutselection";

} // namespace

bool ClipboardFilesAreCut() {
    const QMimeData* data = ClipboardData();
    if (data == nullptr)
        return false;
    if (data->hasFormat(kGnomeMark)) {
        const QByteArray mark = data->data(kGnomeMark);
        // The GNOME mark is the word followed by one URL per line: "cut" alone for an empty list,
        // otherwise "cut\n" before the first URL.
        return mark == "cut" || mark.startsWith("cut\n");
    }
    // Reached only when there is no GNOME mark; a missing KDE mark gives an empty array, so the
    // answer is false.
    return data->data(kKdeMark).startsWith('1');
}

void SetClipboardFiles(const std::vector<std::string>& paths, bool cut) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr || QThread::currentThread() != app->thread())
        return;
    QList<QUrl> urls;
    QByteArray mark = cut ? "cut" : "copy";
    QString text;
    for (const std::string& path : paths) {
        // by the path's bytes, which need not be UTF-8
        const QUrl url = UrlOfPath(path);
        urls.append(url);
        mark += '\n' + url.toEncoded();
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += PathText(path);
    }
    auto* data = new QMimeData;
    data->setUrls(urls);
    data->setText(text);
    data->setData(kGnomeMark, mark);
    data->setData(kKdeMark, cut ? "1" : "0");
    // The clipboard takes ownership of the data object.
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace platform
