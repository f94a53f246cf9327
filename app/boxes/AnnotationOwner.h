#pragma once

#include "annotation/GdiRecords.h"

#include <QPoint>
#include <QRegion>
#include <QString>
#include <Qt>

class CAutoFont;
class QWidget;

// What tag boxes and regions read from, and ask of, whoever shows them: the editor view, or a preview
// (such as the tag-template tree) that lays boxes over a picture of its own. A box or region keeps one
// pointer per role (view or preview owner) and behaves as the role says; the defaults below are what
// a preview without those features answers.
class AnnotationOwner {
public:
    virtual ~AnnotationOwner() = default;

    // Canvas position of the picture's top-left corner.
    virtual QPoint ImageOrigin() const = 0;
    virtual const CAutoFont& TagFont() const = 0;
    virtual const CAutoFont& CaptionFont() const = 0;
    virtual COLORREF TagBackColor() const = 0;
    virtual COLORREF TagTextColor() const = 0;
    virtual COLORREF CaptionBackColor() const = 0;
    virtual COLORREF CaptionTextColor() const = 0;
    virtual COLORREF CalloutColor() const = 0;

    // Display flags of the editor view.
    virtual bool HideLinks() const { return false; }
    virtual bool Balloons() const { return false; }
    virtual bool ZigzagCallouts() const { return false; }
    virtual bool TransparentTags() const { return false; }
    virtual bool TransparentCaption() const { return false; }
    virtual bool ShowRegions() const { return false; }
    virtual bool ShowAllRegions() const { return false; }
    virtual bool PresentationRunning() const { return false; }
    // Canvas position shown at the window's top-left corner (client = canvas - scroll).
    virtual QPoint ScrollPosition() const { return {}; }

    // The window that hosts the in-place editor; null when editing in place is not offered.
    virtual QWidget* OwnerWindow() { return nullptr; }
    // Repaint an area: client coordinates for a view, the preview's own coordinates for a preview.
    virtual void InvalidateArea(const QRegion& area) {}
    virtual void SetDocumentModified() {}
    virtual bool SetViewCursor(Qt::CursorShape shape) { return false; }
    virtual void ShowMessage(const QString& text);

    // Notifications from the in-place editor; the point is in the owner window's coordinates.
    virtual void OnEditorTextChanged() {}
    virtual void OnEditorEscape() {}
    virtual void OnEditorFocusLost() {}
    virtual void OnEditorButtonUp(Qt::KeyboardModifiers modifiers, QPoint point) {}
};
