#pragma once

#include <QString>
#include <QStringList>

#include <string>

// The File menu's list of recently opened pictures, most recent first, kept in the settings under
// "Recent File List" as "File1", "File2", ... Paths are compared exactly, as this file system does.
class RecentFileList {
public:
    static constexpr int kDefaultSize = 10;

    explicit RecentFileList(int size = kDefaultSize) : m_size(size) {}

    // Reads the stored list; entries past the size and empty ones are dropped.
    void Load();
    // Writes the list and removes stored entries it no longer has.
    void Save() const;
    // The path goes to the front (from wherever it was); the oldest entry falls off a full list.
    void Add(const QString& path);
    void Remove(int index);

    const QStringList& Paths() const { return m_paths; }
    int Size() const { return m_size; }

    // The settings key of the list.
    static std::string Key();

private:
    int m_size;
    QStringList m_paths;
};
