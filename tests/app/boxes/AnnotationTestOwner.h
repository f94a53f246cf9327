/*
 * Provides a fake AnnotationOwner for the box tests. Every query returns a public member that a
 * test can set, and every notification is stored in a member for later checks. Boxes read fonts,
 * colours, flags, origin and scroll from it. They push invalidated regions, modification counts,
 * cursor changes and messages back into it. OnEditorTextChanged and OnEditorEscape reach a box
 * only while editing points at it.
 */
#pragma once

#include "app/boxes/AnnotationOwner.h"
#include "app/boxes/CAnnotationEdit.h"
#include "app/boxes/CAutoFont.h"

#include <QFontDatabase>
#include <QStringList>
#include <QWidget>

#include <vector>

// An owner with settable fonts, colours and flags that records what boxes and regions ask of it.
class TestOwner : public AnnotationOwner {
public:
    TestOwner() {
        // The static local registers the font file once per process however many owners are built.
        // A failed registration is ignored.
        static const bool fontAdded =
            QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf") >= 0;
        Q_UNUSED(fontAdded);
        tagFont.ParseFontString("-14,0,0,0,400,0,0,0,0,0,0,0,0,DejaVu Sans,0", 1);
        captionFont.ParseFontString("-16,0,0,0,700,0,0,0,0,0,0,0,0,DejaVu Sans,0", 1);
    }

    QPoint ImageOrigin() const override { return origin; }
    const CAutoFont& TagFont() const override { return tagFont; }
    const CAutoFont& CaptionFont() const override { return captionFont; }
    COLORREF TagBackColor() const override { return tagBack; }
    COLORREF TagTextColor() const override { return tagText; }
    COLORREF CaptionBackColor() const override { return captionBack; }
    COLORREF CaptionTextColor() const override { return captionText; }
    COLORREF CalloutColor() const override { return callout; }
    bool HideLinks() const override { return hideLinks; }
    bool Balloons() const override { return balloons; }
    bool ZigzagCallouts() const override { return zigzag; }
    bool TransparentTags() const override { return transparentTags; }
    bool ShowRegions() const override { return showRegions; }
    bool ShowAllRegions() const override { return showAllRegions; }
    QPoint ScrollPosition() const override { return scroll; }
    QWidget* OwnerWindow() override { return window; }
    void InvalidateArea(const QRegion& area) override { invalidated.push_back(area); }
    void SetDocumentModified() override { ++modified; }
    // Records the requested shape and reports success every time.
    bool SetViewCursor(Qt::CursorShape shape) override {
        cursor = shape;
        return true;
    }
    void ShowMessage(const QString& text) override { messages << text; }
    // Does nothing until a test points editing at the box being edited.
    void OnEditorTextChanged() override {
        if (editing)
            editing->OnEditorTextChanged();
    }
    void OnEditorEscape() override {
        if (editing)
            editing->CancelInPlaceEdit();
    }

    // Image origin in view pixels, which is why the tests add 20 to tag coordinates when
    // predicting pixel positions.
    QPoint origin{20, 20};
    CAutoFont tagFont;
    CAutoFont captionFont{true};
    COLORREF tagBack = 0xAAFFFF;
    COLORREF tagText = 0;
    COLORREF captionBack = 0xC8FFC8;
    COLORREF captionText = 0;
    COLORREF callout = 0x0000FF;
    bool hideLinks = false;
    bool balloons = false;
    bool zigzag = false;
    bool transparentTags = false;
    bool showRegions = false;
    bool showAllRegions = false;
    QPoint scroll;
    QWidget* window = nullptr;
    // One entry per InvalidateArea call, in call order.
    std::vector<QRegion> invalidated;
    int modified = 0;
    // BlankCursor is the untouched value, so a test can tell whether any cursor was set.
    Qt::CursorShape cursor = Qt::BlankCursor;
    QStringList messages;
    CAnnotationEdit* editing = nullptr;
};
