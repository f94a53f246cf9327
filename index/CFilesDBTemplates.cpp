// Tag templates in the index and the import of the templates the program ships.

#include "index/CFilesDB.h"
#include "index/ShippedFiles.h"

#include "platform/AtomicFile.h"
#include "platform/PrivateFiles.h"

#include <cerrno>
#include <sys/stat.h>

namespace {

// ASCII letters only, so UTF-8 names stay intact.
std::string LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Reads the whole source into memory, then writes it as a private file at the target; false when
// either step fails.
bool CopyFileReplacing(const std::string& from, const std::string& to) {
    std::string bytes;
    return platform::ReadWholeFile(from, bytes) && platform::WritePrivateFile(to, bytes);
}

} // namespace

// Each template call here returns false when no database is open, and otherwise what the
// database's own call reports.
bool CFilesDB::AddTemplate(TemplateRecord& rec) {
    const auto db = GetDb();
    return db && db->insert_template(rec);
}

bool CFilesDB::UpdateTemplate(const TemplateRecord& rec, int what) {
    const auto db = GetDb();
    return db && db->update_template(rec, what);
}

bool CFilesDB::MoveTemplate(int32_t templateId, int32_t parentId) {
    const auto db = GetDb();
    return db && db->move_template(templateId, parentId);
}

bool CFilesDB::DeleteTemplate(int32_t templateId) {
    const auto db = GetDb();
    return db && db->delete_template(templateId);
}

bool CFilesDB::GetTemplate(TemplateRecord& rec) {
    const auto db = GetDb();
    return db && db->get_template(rec);
}

bool CFilesDB::GetTemplates(std::vector<TemplateRecord>& out) {
    const auto db = GetDb();
    return db && db->get_templates(out);
}

// Returns -1 with no dot, -2 when the extension is not .xml in any letter case, -3 with no slash,
// 0 when the database, folder, copy or insert fails, and 1 once added.
int32_t CFilesDB::ImportTemplateFile(const std::string& sourcePath, std::string& copyPath,
                                     std::string* title) {
    const size_t dot = sourcePath.rfind('.');
    if (dot == std::string::npos)
        return -1;
    const std::string extension = LowerAscii(sourcePath.substr(dot));
    if (extension != ".xml")
        return -2;
    const size_t slash = sourcePath.rfind('/');
    if (slash == std::string::npos)
        return -3;
    // For /a/Start.XML, dot is 8 and slash 2, so the name is the five characters Start and the
    // copy becomes start.xml in the templates folder.
    const std::string name = sourcePath.substr(slash + 1, dot - slash - 1);
    // The title is set even when a later step fails.
    if (title)
        *title = name;
    if (!GetDb())
        return 0;

    // The copy's name is lower case; the folder keeps its own case, as this file system needs.
    const std::string folder = DataFolder + "TagTemplates/";
    if (!platform::MakePrivateFolder(folder))
        return 0;
    copyPath = folder + LowerAscii(name) + extension;
    if (!CopyFileReplacing(sourcePath, copyPath))
        return 0;

    TemplateRecord rec;
    rec.FileName = copyPath;
    rec.Name = name;
    // Only the exact name Default, case included, gets flag 2.
    rec.Flags = name == "Default" ? 2 : 0;
    return AddTemplate(rec) ? 1 : 0;
}

int32_t CFilesDB::ImportDefaultTemplates() {
    int32_t imported = 0;
    for (const char* name : {"Default.xml", "start.xml", "startB.xml"}) {
        const std::string source = FindShippedFile(name);
        std::string copy;
        // A shipped file that is not found is skipped; only imports that return 1 are counted.
        if (!source.empty() && ImportTemplateFile(source, copy) == 1)
            ++imported;
    }
    return imported;
}
