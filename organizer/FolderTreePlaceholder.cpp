#include "organizer/FolderTreePlaceholder.h"

#include "app/shell/StringTable.h"

FolderTreePlaceholder::FolderTreePlaceholder(QWidget* parent)
    : QLabel(LoadString(IDS_ORG_FOLDER_TREE_PENDING), parent) {
    setObjectName(QStringLiteral("FolderTreePlaceholder"));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setAutoFillBackground(true);
}
