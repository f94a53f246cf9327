/*
 * Chooses the text the tree shows for an item. The null item gets the string-table name for
 * Computer. For kTopLevel, the home folder, "/" and a labelled mount root get their own names.
 * Every other case falls back to the path's last component. FromRawName decodes bytes as UTF-8 and
 * records whether decoding failed.
 */
#include "organizer/CShellString.h"

#include "app/shell/StringTable.h"

#include <QDir>
#include <QStorageInfo>
#include <QStringDecoder>

CShellString::CShellString(const CShellPidl& item, Kind kind) {
    if (item.IsNull()) {
        m_text = LoadString(IDS_TREE_COMPUTER);
        return;
    }
    const QString& path = item.GetPath();
    if (kind == kTopLevel) {
        if (path == QDir::homePath()) {
            m_text = LoadString(IDS_TREE_HOME);
            return;
        }
        if (path == QLatin1String("/")) {
            m_text = LoadString(IDS_TREE_FILE_SYSTEM);
            return;
        }
        const QStorageInfo volume(path);
        // A root path equal to path means path is the mount point itself, not a folder inside a
        // volume.
        if (volume.rootPath() == path && !volume.name().isEmpty()) {
            m_text = volume.name();
            return;
        }
    }
    m_text = item.LastId();
}

CShellString CShellString::FromRawName(const QByteArray& raw) {
    CShellString name;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    name.m_text = decoder(raw);
    name.m_valid = !decoder.hasError();
    return name;
}
