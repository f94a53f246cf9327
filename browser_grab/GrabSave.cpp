/*
 * Downloads a grabbed image into the target file made earlier and keeps it only if it is a
 * picture. Run sets the download limits and connects the caller's cancel flag and progress
 * callback to the download's own. It then checks the saved bytes. Every failure sets a message and
 * ends by removing the target if it is empty. IsAcceptedPicture compares the first bytes with
 * known signatures before it decodes the whole file.
 */
#include "browser_grab/GrabSave.h"

#include "browser_grab/GrabStrings.h"
#include "browser_grab/GrabTarget.h"
#include "platform/HttpClient.h"
#include "platform/Image.h"

#include <fstream>

namespace {

// 64 << 20 is 67,108,864 bytes, the 64 MiB cap on a download.
constexpr std::uint64_t kMaxImageBytes = 64ull << 20;
constexpr long kDefaultStallMs = 30000;

bool StartsWith(const std::string& bytes, std::string_view magic) {
    return bytes.compare(0, magic.size(), magic) == 0;
}

// Turns a failed download into the user's message; Failed and Ok fall through to the generic
// unreachable text.
QString Reason(platform::DownloadResult result, const platform::DownloadInfo& info, const std::string& url,
               const std::string& target) {
    using platform::DownloadResult;
    switch (result) {
    case DownloadResult::Untrusted:
        return GrabString(IDS_GRAB_SAVE_UNTRUSTED);
    case DownloadResult::TimedOut:
        return GrabString(IDS_GRAB_SAVE_STALLED);
    case DownloadResult::Refused:
        return GrabString(IDS_GRAB_SAVE_SCHEME);
    case DownloadResult::Downgraded:
        return GrabString(IDS_GRAB_SAVE_DOWNGRADE);
    case DownloadResult::TooManyRedirects:
        return GrabString(IDS_GRAB_SAVE_REDIRECTS);
    case DownloadResult::HttpStatus:
        return GrabString(IDS_GRAB_SAVE_STATUS).arg(info.status);
    case DownloadResult::WrongType:
        return GrabString(IDS_GRAB_SAVE_TYPE).arg(QString::fromStdString(info.contentType));
    case DownloadResult::TooLarge:
        return GrabString(IDS_GRAB_SAVE_TOO_LARGE);
    case DownloadResult::Cancelled:
        return GrabString(IDS_GRAB_SAVE_CANCELLED);
    case DownloadResult::WriteFailed:
        return GrabString(IDS_GRAB_SAVE_WRITE).arg(QString::fromStdString(target));
    case DownloadResult::Truncated:
        return GrabString(IDS_GRAB_SAVE_TRUNCATED);
    case DownloadResult::BadAddress:
        return GrabString(IDS_GRAB_SAVE_NOT_ADDRESS).arg(QString::fromStdString(url));
    case DownloadResult::Failed:
    case DownloadResult::Ok:
        break;
    }
    return GrabString(IDS_GRAB_SAVE_UNREACHABLE);
}

} // namespace

bool GrabSave::IsAcceptedPicture(const std::string& path) {
    // Reads up to 8 bytes, the longest signature; gcount shrinks head for a shorter file, so an
    // empty file matches no signature.
    std::string head(8, '\0');
    std::ifstream in(path, std::ios::binary);
    in.read(head.data(), std::streamsize(head.size()));
    head.resize(size_t(in.gcount()));
    const bool known = StartsWith(head, "\xFF\xD8\xFF") || StartsWith(head, "\x89PNG\r\n\x1A\n") ||
                       StartsWith(head, "GIF87a") || StartsWith(head, "GIF89a") || StartsWith(head, "BM");
    // A matching signature is not enough on its own; the whole file must also decode.
    return known && platform::Image().Load(path);
}

PlumavistaSnagSaveResult GrabSave::Run(const PlumavistaSnagSaveRequest& request, QString& message) {
    // A null target becomes empty, which skips the download and reports a write failure.
    const std::string target = request.target ? request.target : "";
    platform::DownloadOptions options;
    options.maxBytes = kMaxImageBytes;
    options.maxRedirects = 5;
    options.schemes = "http,https";
    options.contentTypePrefix = "image/";
    options.stallTimeoutMs = request.stallTimeoutMs > 0 ? request.stallTimeoutMs : kDefaultStallMs;
    options.referer = request.referer ? request.referer : "";
    options.caFile = request.caFile ? request.caFile : "";
    std::atomic<bool> cancelled{false};
    options.cancel = &cancelled;
    // Checks the caller's flag on each progress report and raises the local flag, which the
    // download reads through options.cancel.
    options.progress = [&](std::uint64_t done, std::uint64_t total) {
        if (request.cancel && request.cancel->load())
            cancelled = true;
        if (request.progress)
            request.progress(request.user, static_cast<long long>(done), static_cast<long long>(total));
    };
    // Also checked once before starting, so a cancel raised before Run stops the download even if
    // no progress is ever reported.
    if (request.cancel && request.cancel->load())
        cancelled = true;

    platform::DownloadInfo info;
    const std::string url = request.url ? request.url : "";
    const platform::DownloadResult result = target.empty()
                                                ? platform::DownloadResult::WriteFailed
                                                : platform::DownloadToFile(url, target, options, info);
    // Only a completed download that is also an accepted picture succeeds and clears the message.
    if (result == platform::DownloadResult::Ok && IsAcceptedPicture(target)) {
        message.clear();
        return kSnagSaveOk;
    }
    if (result == platform::DownloadResult::Ok) {
        // The picture replaced the empty target, so it goes the same way an empty one would.
        std::ofstream(target, std::ios::trunc).close();
        message = GrabString(IDS_GRAB_SAVE_NOT_PICTURE);
    } else {
        message = Reason(result, info, url, target);
    }
    GrabTarget::RemoveIfEmpty(target);
    // Only a cancelled download reports cancelled; every other failure, a non-picture included,
    // reports failed.
    return result == platform::DownloadResult::Cancelled ? kSnagSaveCancelled : kSnagSaveFailed;
}
