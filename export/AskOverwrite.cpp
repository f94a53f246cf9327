/*
 * Asks the overwrite question with the path put in place of "%s" and returns the dialog's result.
 */
#include "export/AskOverwrite.h"

#include "app/shell/StringTable.h"
#include "app/widgets/COverwriteDlg.h"

int AskOverwrite(const std::string& path) {
    COverwriteDlg dlg;
    dlg.m_strText = LoadString(IDS_GALLERY_ASK_OVERWRITE).replace("%s", QString::fromStdString(path));
    return dlg.exec();
}
