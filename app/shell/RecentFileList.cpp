#include "app/shell/RecentFileList.h"

#include "platform/Registry.h"

namespace {

std::string EntryName(int index) {
    return "File" + std::to_string(index + 1);
}

} // namespace

std::string RecentFileList::Key() {
    return "Local AppWizard-Generated Applications/Plumavista/Recent File List";
}

void RecentFileList::Load() {
    m_paths.clear();
    for (int i = 0; i < m_size; ++i) {
        const QString path = QString::fromStdString(platform::RegReadString(Key(), EntryName(i)));
        if (!path.isEmpty() && !m_paths.contains(path))
            m_paths << path;
    }
}

void RecentFileList::Save() const {
    for (int i = 0; i < m_size; ++i) {
        if (i < m_paths.size())
            platform::RegWriteString(Key(), EntryName(i), m_paths[i].toStdString());
        else if (platform::RegHasValue(Key(), EntryName(i)))
            platform::RegDeleteValue(Key(), EntryName(i));
    }
}

void RecentFileList::Add(const QString& path) {
    if (path.isEmpty() || m_size <= 0)
        return;
    m_paths.removeAll(path);
    m_paths.prepend(path);
    while (m_paths.size() > m_size)
        m_paths.removeLast();
}

void RecentFileList::Remove(int index) {
    if (index >= 0 && index < m_paths.size())
        m_paths.removeAt(index);
}
