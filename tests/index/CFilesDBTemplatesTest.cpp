/*
 * Checks how the index keeps picture templates: a row in the Templates table plus a copy of the
 * XML file in the data folder's TagTemplates subfolder. Each case builds a TemplatesIndex, which
 * points the shipped-file folders at chosen directories only while Initialize runs, so a new
 * database imports whatever templates those folders hold. The cases then use ImportTemplateFile,
 * UpdateTemplate, MoveTemplate and DeleteTemplate and read back through GetTemplates and
 * GetTemplate. The shipped templates in the source tree serve both as input and as the reference
 * bytes the copies must match.
 */
#include "index/CFilesDB.h"
#include "index/ShippedFiles.h"

#include "platform/AtomicFile.h"
#include "support/TestIsolation.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// The templates as they are in the source tree.
const std::string kShipped = fs::path(PV_SOURCE_DIR) / "resources/templates";

// A fresh index in its own data folder, created with the templates found in `shipped`.
struct TemplatesIndex {
    // Each instance gets its own scratch data folder, so rows and copied files never carry over
    // from one case to the next.
    explicit TemplatesIndex(std::vector<std::string> shipped) : folder(pvtest::MakeScratchDir("data")) {
        SetShippedFileFolders(std::move(shipped));
        db.SetDataFolder(folder);
        db.Initialize();
        // The shipped-folder list is cleared once Initialize has imported, so it does not stay set
        // after this constructor returns.
        SetShippedFileFolders({});
    }
    std::vector<TemplateRecord> Templates() {
        std::vector<TemplateRecord> rows;
        // EXPECT rather than ASSERT because an ASSERT cannot be used in a function that returns a
        // value; a failed read then hands back an empty vector.
        EXPECT_TRUE(db.GetTemplates(rows));
        return rows;
    }
    std::string folder;
    CFilesDB db;
};

std::string WriteTextAt(const std::string& path, const std::string& text) {
    EXPECT_TRUE(platform::WriteFileAtomically(path, text));
    return path;
}

} // namespace

TEST(IndexTemplates, NewDatabaseImportsTheShippedTemplates) {
    TemplatesIndex index({kShipped});
    const auto rows = index.Templates();
    // With every shipped file present, exactly three rows are expected, in the order the table
    // below lists them.
    ASSERT_EQ(rows.size(), 3u);
    struct Expect {
        const char* name;
        const char* file;
        int32_t flags;
    };
    const Expect expected[] = {
        {"Default", "default.xml", 2}, {"start", "start.xml", 0}, {"startB", "startb.xml", 0}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i].Name, expected[i].name);
        // Copies are stored under a lower-cased file name: the shipped "startB" ends up as
        // TagTemplates/startb.xml and "Default" as default.xml.
        EXPECT_EQ(rows[i].FileName, index.folder + "/TagTemplates/" + expected[i].file);
        EXPECT_EQ(rows[i].Flags, expected[i].flags);
        EXPECT_EQ(rows[i].Parent, 0);
        EXPECT_TRUE(rows[i].Comment.empty());
        std::string copy, original;
        ASSERT_TRUE(platform::ReadWholeFile(rows[i].FileName, copy));
        // The original is found by the row's Name plus ".xml" in the shipped folder, so a
        // template's title is its shipped file name without the extension.
        ASSERT_TRUE(platform::ReadWholeFile(kShipped + "/" + rows[i].Name + ".xml", original));
        EXPECT_EQ(copy, original);
        // rfind with start position 0 matches only at offset 0, so this checks that the copy
        // begins with the packet's opening tag.
        EXPECT_EQ(copy.rfind("<rdf:RDF ", 0), 0u) << "a packet, nothing before it";
    }
}

TEST(IndexTemplates, MissingShippedFilesAreSkipped) {
    const std::string empty = pvtest::MakeScratchDir("empty");
    const std::string partial = pvtest::MakeScratchDir("partial");
    fs::copy_file(kShipped + "/start.xml", partial + "/start.xml");
    struct Case {
        std::vector<std::string> folders;
        size_t rows;
    };
    // The last case lists three folders and still expects three rows, not four: start.xml is in
    // both partial and kShipped and yields only one row. A folder that does not exist yields no
    // rows and no failure.
    const Case cases[] = {
        {{empty}, 0}, {{partial}, 1}, {{"/no/such/folder"}, 0}, {{empty, partial, kShipped}, 3}};
    for (const Case& c : cases) {
        TemplatesIndex index(c.folders);
        EXPECT_EQ(index.Templates().size(), c.rows) << c.folders.front();
    }
}

TEST(IndexTemplates, ImportTemplateFileCases) {
    // The shipped folder is an empty scratch directory, so the index starts with no template rows
    // and each import is counted from zero.
    TemplatesIndex index({pvtest::MakeScratchDir("none")});
    const std::string src = pvtest::MakeScratchDir("src");
    WriteTextAt(src + "/Upper.XML", "<rdf:RDF />");
    WriteTextAt(src + "/Mixed.Xml", "<rdf:RDF />");
    WriteTextAt(src + "/notes.txt", "text");
    WriteTextAt(src + "/Default.xml", "<rdf:RDF />");
    struct Case {
        std::string path;
        int32_t result;
        std::string copyName; // in TagTemplates/, when imported
        std::string title;
        int32_t flags;
    };
    // Result codes as these cases expect them: 1 for an imported file, -2 for a name whose
    // extension is not xml in any letter case, -1 for a name without a dot, -3 for a bare name
    // with no folder, and 0 for an xml path whose file does not exist. The title is the file name
    // without its extension, with its case kept.
    const Case cases[] = {
        {src + "/Upper.XML", 1, "upper.xml", "Upper", 0},
        {src + "/Mixed.Xml", 1, "mixed.xml", "Mixed", 0},
        {src + "/Default.xml", 1, "default.xml", "Default", 2},
        {src + "/notes.txt", -2, "", "", 0},
        {src + "/nodot", -1, "", "", 0},
        {"bare.xml", -3, "", "", 0},
        {src + "/missing.xml", 0, "", "missing", 0},
    };
    for (const Case& c : cases) {
        std::string copy, title;
        const size_t before = index.Templates().size();
        // The title pointer is optional. The next case calls ImportTemplateFile without it.
        EXPECT_EQ(index.db.ImportTemplateFile(c.path, copy, &title), c.result) << c.path;
        // Any result other than 1 must leave the table as it was. The row count is compared with
        // the count taken before the call.
        if (c.result != 1) {
            EXPECT_EQ(index.Templates().size(), before) << c.path;
            continue;
        }
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(copy, index.folder + "/TagTemplates/" + c.copyName);
        EXPECT_TRUE(fs::exists(copy));
        const auto rows = index.Templates();
        // An accepted import appends exactly one row, and that row is the last one GetTemplates
        // returns.
        ASSERT_EQ(rows.size(), before + 1);
        EXPECT_EQ(rows.back().Name, c.title);
        EXPECT_EQ(rows.back().FileName, copy);
        EXPECT_EQ(rows.back().Flags, c.flags);
    }
}

// The same source imported twice reuses one copy path. The second copy replaces the bytes of the
// first, yet a second row is still added, because rows are not deduplicated by file.
TEST(IndexTemplates, SecondImportOverwritesTheCopyAndAddsARow) {
    TemplatesIndex index({pvtest::MakeScratchDir("none")});
    const std::string src = WriteTextAt(pvtest::MakeScratchDir("src") + "/beach.xml", "first");
    std::string copy;
    ASSERT_EQ(index.db.ImportTemplateFile(src, copy), 1);
    WriteTextAt(src, "second");
    ASSERT_EQ(index.db.ImportTemplateFile(src, copy), 1);
    std::string bytes;
    ASSERT_TRUE(platform::ReadWholeFile(copy, bytes));
    EXPECT_EQ(bytes, "second");
    EXPECT_EQ(index.Templates().size(), 2u);
}

TEST(IndexTemplates, EditingRowsLeavesTheFileAlone) {
    TemplatesIndex index({kShipped});
    auto rows = index.Templates();
    ASSERT_EQ(rows.size(), 3u);
    TemplateRecord rec = rows[1];
    // Single quotes in the new name check that the stored text is not broken by SQL quoting.
    rec.Name = "renamed 'quoted'";
    ASSERT_TRUE(index.db.UpdateTemplate(rec, 1));
    // MoveTemplate makes the first row the parent of the second, which GetTemplate then reports in
    // Parent.
    ASSERT_TRUE(index.db.MoveTemplate(rec.ROWID, rows[0].ROWID));
    TemplateRecord back;
    back.ROWID = rec.ROWID;
    ASSERT_TRUE(index.db.GetTemplate(back));
    EXPECT_EQ(back.Name, "renamed 'quoted'");
    EXPECT_EQ(back.Parent, rows[0].ROWID);
    // A zero row id and a negative parent id are both refused.
    EXPECT_FALSE(index.db.MoveTemplate(0, 1));
    EXPECT_FALSE(index.db.MoveTemplate(rec.ROWID, -1));

    // Deleting a row keeps the copied file on disk; only the table loses the row.
    ASSERT_TRUE(index.db.DeleteTemplate(rows[2].ROWID));
    EXPECT_EQ(index.Templates().size(), 2u);
    EXPECT_TRUE(fs::exists(rows[2].FileName));
    TemplateRecord empty;
    // A default-constructed record, with no name or file, cannot be added.
    EXPECT_FALSE(index.db.AddTemplate(empty));
}

// This CFilesDB is never initialized, so it has no open database.
TEST(IndexTemplates, WithoutDatabaseNothingIsCopied) {
    CFilesDB closed;
    const std::string src = WriteTextAt(pvtest::MakeScratchDir("src") + "/a.xml", "x");
    std::string copy;
    EXPECT_EQ(closed.ImportTemplateFile(src, copy), 0);
    // -2 is returned even without a database, so the extension check runs before any database
    // access. The existing .xml file yields 0 rather than a copy.
    EXPECT_EQ(closed.ImportTemplateFile(src + ".txt", copy), -2);
    EXPECT_EQ(closed.ImportDefaultTemplates(), 0);
    std::vector<TemplateRecord> rows;
    EXPECT_FALSE(closed.GetTemplates(rows));
}
