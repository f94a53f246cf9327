#pragma once

// Drives the gallery wizards headless: fixture pictures, a prompt stand-in that records every
// question and answers from a script, and waiting for the run's last page.

#include "ExportPictures.h"

#include "annotation/CQuillNote.h"
#include "app/document/DocumentPrompts.h"
#include "app/widgets/DialogResults.h"
#include "platform/AtomicFile.h"
#include "support/TestIsolation.h"

#include <QAbstractButton>
#include <QWizard>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace wizardtest {

namespace fs = std::filesystem;

using exporttest::JpegBytes;

// A w x h JPEG at path with one tag (so "Export only tagged images" takes it) unless plain.
inline bool MakePicture(const std::string& path, int w, int h, int seed, bool plain = false,
                        const std::function<void(CQuillNote&)>& annotate = {}) {
    fs::create_directories(fs::path(path).parent_path());
    if (!platform::WriteFileAtomically(path, JpegBytes(w, h, seed)))
        return false;
    if (plain)
        return true;
    CQuillNote note;
    if (!note.LoadFromFile(path, false))
        return false;
    note.SetImageSize(w, h);
    note.SetDisplaySize(w, h);
    TagInfo tag;
    tag.x = 5;
    tag.y = 6;
    tag.width = 60;
    tag.height = 20;
    tag.text = "tag " + std::to_string(seed);
    note.AddTag(tag);
    if (annotate)
        annotate(note);
    return note.SaveToFile(path, path, false);
}

// Three tagged pictures in a new folder (ending in '/').
inline std::string ThreePictures(const std::string& hint, int w = 64, int h = 48) {
    const std::string folder = pvtest::MakeScratchDir(hint) + "/";
    for (int i = 0; i < 3; ++i)
        MakePicture(folder + "pic" + std::to_string(i) + ".jpg", w, h, i);
    return folder;
}

using exporttest::ReadFile;

// Records every prompt; answers Overwrite prompts and Yes/No questions from scripts.
struct Prompts {
    std::vector<PromptRequest> asked;
    std::deque<int> overwrite; // empty: IDC_OVERWRITE
    std::deque<int> yesNo;     // empty: IDYES
    std::function<int(const PromptRequest&)> custom; // when set, answers everything

    Prompts() {
        SetPromptHandler([this](const PromptRequest& r) {
            asked.push_back(r);
            if (custom)
                return custom(r);
            std::deque<int>* script = nullptr;
            int def = IDOK;
            if (r.buttons == PromptButtons::Overwrite) {
                script = &overwrite;
                def = IDC_OVERWRITE;
            } else if (r.buttons == PromptButtons::YesNo) {
                script = &yesNo;
                def = IDYES;
            }
            if (!script || script->empty())
                return def;
            const int a = script->front();
            script->pop_front();
            return a;
        });
    }
    ~Prompts() { SetPromptHandler({}); }

    int Count(PromptButtons kind) const {
        int n = 0;
        for (const PromptRequest& r : asked)
            n += r.buttons == kind;
        return n;
    }
    bool AnyTextContains(const QString& part) const {
        for (const PromptRequest& r : asked)
            if (r.text.contains(part) || r.caption.contains(part))
                return true;
        return false;
    }
};

inline void ClickNext(QWizard& wizard) {
    wizard.button(QWizard::NextButton)->click();
}

} // namespace wizardtest
