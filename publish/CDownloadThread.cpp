/*
 * Runs the picture picker's downloads on a worker. Each queued address is fetched into a temporary
 * file, scaled to the cell's square side and handed to the owner by its index. Stop sets the flag
 * that both the loop and the download in progress read.
 */
#include "publish/CDownloadThread.h"

#include "annotation/PathsAndFiles.h"
#include "platform/HTTPRequest.h"
#include "publish/CSelectImagesWnd.h"
#include "publish/core/ServiceSettings.h"

#include <QImage>

#include <cstdio>

CDownloadThread::~CDownloadThread() {
    Kill();
}

int CDownloadThread::Stop() {
    m_bStop = true;
    return STDThread::Stop();
}

int CDownloadThread::Run() {
    const std::size_t count = m_urls.size();
    for (std::size_t i = 0; i < count && !m_bStop; ++i) {
        const std::string file = DownloadToTemp(m_urls[i], &m_bStop);
        // A stop during a download deletes any file it left and hands nothing to the owner.
        if (m_bStop) {
            if (!file.empty())
                std::remove(file.c_str());
            break;
        }
        QImage picture;
        // A failed download or decode still reaches the owner, with an empty path or a null
        // picture.
        if (!file.empty() && picture.load(QString::fromStdString(file)))
            picture = picture.scaled(CSelectImagesWnd::kPictureSide, CSelectImagesWnd::kPictureSide,
                                     Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (m_pOwner)
            m_pOwner->SetItemPicture(int(i), file, picture);
    }
    m_urls.clear();
    return 0;
}

std::string DownloadToTemp(const std::string& url, const std::atomic<bool>* cancel) {
    const std::string file = MakeTempFileName();
    if (file.empty())
        return {};
    HTTPRequest request;
    request.m_options.caFile = ServiceSettings::GetConfig().extraCaFile;
    request.m_options.cancel = cancel;
    if (!request.DownloadUrl(url, file)) {
        std::remove(file.c_str());
        return {};
    }
    return file;
}
