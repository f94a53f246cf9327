#pragma once

// A small picture with tags and a caption, and the editor around it, for the view's tests.
#include "annotation/CQuillNote.h"
#include "app/document/CQuillonEditDoc.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CMainFrame.h"
#include "platform/Image.h"
#include "support/TestIsolation.h"

#include <QAction>
#include <QLabel>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace edittest {

// A 200 x 100 JPEG with one tag per text (placed 40 pixels apart) and, when given, a caption.
inline std::string MakeTaggedPicture(const std::vector<std::string>& tags, const std::string& caption = {},
                                     const std::string& name = "picture.jpg") {
    const std::string path = pvtest::MakeScratchDir("edit") + "/" + name;
    platform::Image image(200, 100, QColor(40, 90, 200));
    if (!image.SaveJpeg(path, 95))
        return {};
    CQuillNote note;
    note.LoadFromFile(path, false);
    note.SetImageSize(200, 100);
    note.SetDisplaySize(200, 100);
    int x = 5;
    for (const std::string& text : tags) {
        TagInfo tag;
        tag.x = x;
        tag.y = 10;
        tag.text = text;
        note.AddTag(tag);
        x += 40;
    }
    if (!caption.empty()) {
        CaptionInfo c{10, 70, 0, 0, caption};
        note.SetCaption(c);
    }
    if (!note.SaveToFile(path, path, false))
        return {};
    return path;
}

// The document and its view inside the main window, as the program runs them.
struct FramedEditor {
    CQuillonEditDoc doc;
    CQuillonEditView* view = new CQuillonEditView(&doc); // owned by the frame
    std::unique_ptr<CMainFrame> frame;

    FramedEditor() {
        doc.SetView(view);
        frame = std::make_unique<CMainFrame>(&doc, nullptr);
        frame->resize(600, 400);
        frame->show();
    }
    ~FramedEditor() {
        doc.SetView(nullptr);
        frame.reset();
    }
    bool Open(const std::string& path) { return doc.OnOpenDocument(QString::fromStdString(path)); }
    QString Status() const { return frame->StatusPane(1) ? frame->StatusPane(1)->text() : QString(); }
    bool Enabled(int id) const { return frame->Action(id) && frame->Action(id)->isEnabled(); }
};

} // namespace edittest
