/*
 * Runs a region gallery export on the worker. The editor writes the crops, each crop becomes a row
 * that gets a thumbnail and a page, and the index page is written last. Between stages the run
 * checks for a stop request, and it ends through the base run's Cancel, Fail or Complete.
 */
#include "export/RegionGalleryRun.h"

#include "annotation/PathsAndFiles.h"
#include "app/shell/StringTable.h"
#include "app/widgets/DialogResults.h"
#include "export/GalleryReporter.h"
#include "export/GallerySettings.h"
#include "export/RegionExporter.h"
#include "platform/OutputFolder.h"

namespace {

// The fixed JPEG quality of region thumbnails.
constexpr int kRegionThumbnailQuality = 80;

} // namespace

bool RegionGalleryRun::RunExport() {
    try {
        // The trailing slash is added first because every later path is this folder followed by a
        // relative name.
        AddTrailingSlash(m_settings.DestinationFolder);
        if (StopRequested())
            return Cancel();
        if (!LoadTemplates())
            return false;
        SetStep(10, IDS_GALLERY_STATUS_COPY);
        std::vector<std::string> crops;
        if (!ExportCrops(crops))
            return false;
        if (StopRequested())
            return Cancel();
        m_rows.clear();
        // With an empty images subfolder, the crops' relative names sit directly under the
        // destination.
        const std::string sub =
            m_settings.ImagesSubfolder.empty() ? std::string() : m_settings.ImagesSubfolder + "/";
        for (const std::string& crop : crops) {
            const std::string title = platform::OutputTitle(crop, static_cast<int>(m_rows.size()) + 1);
            m_rows.push_back({crop, sub + title + ".jpg", crop, {}, title + ".html", false});
            m_givenNames.insert(sub + title + ".jpg");
        }
        RememberSources();

        SetStep(30, IDS_GALLERY_STATUS_THUMBNAILS);
        if (StopRequested())
            return Cancel();
        // Only a thumbnail failure shows a message here; a failed page or index step just returns
        // false.
        if (Step s = MakeThumbnails(kRegionThumbnailQuality); s != Step::Ok)
            return s == Step::Cancelled
                       ? Cancel()
                       : Fail(IDS_GALLERY_THUMBNAILS_FAILED, IDS_GALLERY_THUMBNAILS_FAILED_CAPTION);
        if (Step s = GeneratePages(); s != Step::Ok)
            return s == Step::Cancelled ? Cancel() : false;
        if (Step s = WriteIndexPage(); s != Step::Ok)
            return s == Step::Cancelled ? Cancel() : false;
        return Complete();
    } catch (...) {
        // An unexpected failure ends the region run without a message.
        m_reporter.SetProgress(0);
        return Cancel();
    }
}

bool RegionGalleryRun::ExportCrops(std::vector<std::string>& crops) {
    std::string folder = m_settings.DestinationFolder + m_settings.ImagesSubfolder;
    if (!MakeFolders()) {
        Fail(IDS_GALLERY_COPY_FAILED, IDS_GALLERY_COPY_FAILED_CAPTION, m_failDetail);
        return false;
    }
    AddTrailingSlash(folder);
    int lastAnswer = 0;
    if (m_exporter) {
        const bool overwrite = m_settings.OverwriteFlag;
        RegionExporter* exporter = m_exporter;
        // folder, overwrite and exporter are copied into the lambda, while crops and lastAnswer
        // are captured by reference and read after the call.
        m_reporter.RunOnUiThread([&crops, &lastAnswer, folder, overwrite, exporter] {
            return exporter->ExportRegions(folder, overwrite, crops, lastAnswer);
        });
    }
    // An "Overwrite All" answer is kept in the settings as overwriteAll.
    if (lastAnswer == IDC_OVERWRITE_ALL)
        m_settings.overwriteAll = true;
    // When no crop was written, including when there is no exporter, the run shows a message,
    // resets progress and cancels.
    if (!crops.empty())
        return true;
    m_reporter.ShowMessage(LoadString(IDS_REGIONS_NOTHING_WRITTEN).toStdString(),
                           LoadString(IDS_REGIONS_CAPTION).toStdString());
    m_reporter.SetProgress(0);
    Cancel();
    return false;
}
