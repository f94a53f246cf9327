#pragma once

// Tag templates the organizer tests make: packets built with the note, files in the test's own
// data folder, and their rows in the index.

#include "OrganizerTestFiles.h"

#include "app/document/DocumentPrompts.h"
#include "app/widgets/DialogResults.h"
#include "index/TemplateFiles.h"

#include <QList>
#include <QStringList>

#include <filesystem>
#include <string>
#include <vector>

namespace tpltest {

struct Box {
    int x, y;
    std::string text;
    RegionInfo region{};
};

// A packet of a width x height template with tags, a caption (empty: none) and a mat in template
// units (empty: none).
inline std::string TemplateText(int width, int height, const std::vector<Box>& tags, const std::string& caption = {},
                                RECT matte = {}, COLORREF matteColour = 0xFFFFFF) {
    CQuillNote note;
    note.Clear();
    note.SetImageSize(width, height);
    note.SetDisplaySize(width, height);
    note.SetStoredImageSize(width, height);
    for (const Box& b : tags) {
        TagInfo tag;
        tag.x = b.x;
        tag.y = b.y;
        tag.width = 60;
        tag.height = 20;
        tag.text = b.text;
        tag.region = b.region;
        note.AddTag(tag);
    }
    if (!caption.empty())
        note.SetCaption(CaptionInfo{10, height - 30, 80, 20, caption});
    if (matte.right > matte.left)
        note.SetMatte(matte.left, matte.top, matte.right, matte.bottom, true);
    note.SetMatteColor(matteColour);
    note.RebuildPacket(false);
    return note.GetPacketText();
}

// The templates folder of the index in use (a test index of its own when none is open).
inline std::string Folder() {
    if (GetFilesDB().GetDataFolder().empty())
        orgtest::OpenIndex();
    const std::string folder = TemplateFolderPath();
    std::filesystem::create_directories(folder);
    return folder;
}

inline std::string ReadBytes(const std::string& path) {
    std::string bytes;
    platform::ReadWholeFile(path, bytes);
    return bytes;
}

inline std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = Folder() + name;
    platform::WriteFileAtomically(path, bytes);
    return path;
}

inline int AddRecord(const std::string& name, const std::string& file, int parent = 0, int flags = 0,
                     const std::string& comment = {}) {
    TemplateRecord rec;
    rec.Name = name;
    rec.FileName = file;
    rec.Parent = parent;
    rec.Flags = flags;
    rec.Comment = comment;
    return GetFilesDB().AddTemplate(rec) ? rec.ROWID : 0;
}

inline TemplateRecord Record(int id) {
    TemplateRecord rec;
    rec.ROWID = id;
    GetFilesDB().GetTemplate(rec);
    return rec;
}

// Empties the index's templates and the templates folder, and adds "Default" (flags 2).
inline int FreshTemplates() {
    std::vector<TemplateRecord> all;
    GetFilesDB().GetTemplates(all);
    for (const TemplateRecord& rec : all)
        GetFilesDB().DeleteTemplate(rec.ROWID);
    std::filesystem::remove_all(Folder());
    const std::string text = TemplateText(400, 300, {{20, 20, "Who?"}}, "Caption: None");
    return AddRecord("Default", Write("Default.xml", text), 0, 2);
}

// Answers every question from a list (Cancel when it runs out) and keeps the texts.
struct Prompts {
    QList<int> answers;
    QStringList texts;
    Prompts() {
        SetPromptHandler([this](const PromptRequest& request) {
            texts << request.text;
            return answers.isEmpty() ? int(IDCANCEL) : answers.takeFirst();
        });
    }
    ~Prompts() { SetPromptHandler({}); }
};

} // namespace tpltest
