#include "platform/Clipboard.h"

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
            paths.push_back(url.toLocalFile().toStdString());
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
        return mark == "cut" || mark.startsWith("cut\n");
    }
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
        const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
        urls.append(url);
        mark += '\n' + url.toEncoded();
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += QString::fromStdString(path);
    }
    auto* data = new QMimeData;
    data->setUrls(urls);
    data->setText(text);
    data->setData(kGnomeMark, mark);
    data->setData(kKdeMark, cut ? "1" : "0");
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace platform
