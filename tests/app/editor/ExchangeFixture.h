#pragma once

// Pictures with tags and regions, the real editor inside the main window, and scripted answers for
// its questions and dialogs: what the tests of region export, tag XML and templates share.
#include "annotation/CQuillNote.h"
#include "app/document/CQuillonEditDoc.h"
#include "app/document/DocumentPrompts.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CMainFrame.h"
#include "app/widgets/DialogResults.h"
#include "platform/Image.h"
#include "support/TestIsolation.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace exchangetest {

struct Tag {
    int x, y;
    RegionInfo region;
    const char* text;
};

// A width x height JPEG of a colour gradient (so crops can be told apart) with the tags and, when
// given, a caption; the note is stored at the picture's own size.
inline std::string MakePicture(const std::string& folder, const std::string& name, int width, int height,
                               const std::vector<Tag>& tags, const char* caption = nullptr) {
    const std::string path = folder + "/" + name;
    QImage pixels(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.setPixel(x, y, qRgb(x % 256, (y * 2) % 256, (x + y) % 256));
    if (!platform::Image(pixels).SaveJpeg(path, 95))
        return {};
    CQuillNote note;
    note.LoadFromFile(path, false);
    note.SetImageSize(width, height);
    note.SetDisplaySize(width, height);
    for (const Tag& t : tags) {
        TagInfo tag;
        tag.x = t.x;
        tag.y = t.y;
        tag.region = t.region;
        tag.text = t.text;
        // Boxes with a size: opening the picture leaves it unmodified.
        tag.width = 60;
        tag.height = 20;
        note.AddTag(tag);
    }
    if (caption)
        note.SetCaption(CaptionInfo{10, height - 30, 80, 20, caption});
    if (!note.SaveToFile(path, path, false))
        return {};
    return path;
}

inline QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The document and the real editor view inside the main window, as the program runs them.
struct Framed {
    CQuillonEditDoc doc;
    CQuillonEditView* view = new CQuillonEditView(&doc); // owned by the frame
    std::unique_ptr<CMainFrame> frame;

    Framed() {
        doc.SetView(view);
        frame = std::make_unique<CMainFrame>(&doc, nullptr);
        doc.AttachFrame(frame.get());
        frame->resize(900, 600);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
    }
    ~Framed() {
        doc.SetView(nullptr);
        frame.reset();
    }
    bool Open(const std::string& path) { return doc.OnOpenDocument(QString::fromStdString(path)); }
    bool Enabled(int id) {
        view->UpdateCommandStates();
        return frame->Action(id) && frame->Action(id)->isEnabled();
    }
    // Runs the command as its menu item does.
    void Trigger(int id) {
        QAction* action = frame->Action(id);
        QVERIFY2(action, qPrintable(QString::number(id)));
        QVERIFY2(Enabled(id), qPrintable(QString::number(id)));
        action->trigger();
    }
    TagInfo NoteTag(int index) {
        TagInfo tag;
        doc.m_note.GetTag(index, tag);
        return tag;
    }
};

// Every question answered from a list (IDCANCEL once it is used up); texts and captions recorded.
struct Prompts {
    QList<int> answers;
    QStringList texts;
    QStringList captions;
    QList<PromptButtons> buttons;
    Prompts() {
        SetPromptHandler([this](const PromptRequest& r) {
            texts << r.text;
            captions << r.caption;
            buttons << r.buttons;
            return answers.isEmpty() ? int(IDCANCEL) : answers.takeFirst();
        });
    }
    ~Prompts() { SetPromptHandler({}); }
};

// Every dialog of the view's commands answered by the function (it may fill the dialog's controls);
// the dialogs shown are counted.
struct Dialogs {
    int shown = 0;
    Dialogs(std::function<int(QDialog&)> answer) {
        CQuillonEditView::SetDialogRunner([this, answer](QDialog& d) {
            ++shown;
            return answer(d);
        });
    }
    ~Dialogs() { CQuillonEditView::SetDialogRunner({}); }
};

} // namespace exchangetest
