/*
 * Adapts the editor view currently open (g_pEditView) to RegionExporter: it converts the folder to
 * the view's path text, passes the overwrite flag and answer slot through, and converts the
 * written files back to byte paths.
 */
#include "export/EditViewRegionExporter.h"

#include "app/editor/CQuillonEditView.h"
#include "app/widgets/DialogResults.h"
#include "platform/FileNames.h"

#include <QFile>

int EditViewRegionExporter::ExportRegions(const std::string& folder, bool overwrite,
                                          std::vector<std::string>& written, int& lastAnswer) {
    if (!g_pEditView)
        return 0;
    QStringList files;
    const int count = g_pEditView->ExportRegions(platform::PathText(folder), overwrite, &files, &lastAnswer);
    if (lastAnswer == IDCANCEL)
        return 0;
    for (const QString& file : files)
        written.push_back(platform::PathBytes(file));
    return count;
}
