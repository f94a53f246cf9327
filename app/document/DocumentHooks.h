#pragma once

#include <QString>

#include <functional>

class QWidget;

// What the application and the main frame use of the document and its editor view.
class IDocumentHost {
public:
    virtual ~IDocumentHost() = default;

    // The editor view widget shown in edit mode.
    virtual QWidget* View() = 0;

    // Opens a picture (checks it is a JPEG and reports failures itself); false when not opened.
    virtual bool OpenDocumentFile(const QString& path) = 0;
    // Starts opening a picture that may arrive after the call returns, so the window can show and
    // respond meanwhile; until it is there the document holds no picture. False when it will not open
    // (reported as OpenDocumentFile does).
    virtual bool BeginOpenDocumentFile(const QString& path) { return OpenDocumentFile(path); }
    // The open picture's path; empty without a picture.
    virtual QString PathName() const = 0;
    // The picture BeginOpenDocumentFile is still decoding; empty when none.
    virtual QString OpeningPath() const { return {}; }
    virtual void CloseImage() = 0;
    // The window title while this document shows.
    virtual QString Title() const = 0;

    virtual bool IsModified() const { return false; }
    virtual void SetModified(bool modified) {}
    // Saves to the document's own path; false when the save failed.
    virtual bool SaveDocument() { return true; }
    // Drops unsaved changes by reading the picture again.
    virtual void ReloadFromFile() {}
    // Asks about unsaved changes before the window closes; false keeps it open.
    virtual bool CanClose() { return true; }
    // Asks about unsaved changes as closing does, and saves when told to; false when the user
    // cancelled or the save failed. The document stays open either way.
    virtual bool SaveModified() { return true; }
    // The picture, or other pictures, were saved since the last mode switch.
    virtual bool SavedCurrent() const { return false; }
    virtual bool SavedOther() const { return false; }
    virtual void ClearSavedFlags() {}

    // Editor view state the mode switch uses.
    virtual void SetOrganizeMode(bool organize) {}
    virtual void StopTagPresentation() {}
    virtual bool HasFindPanel() const { return false; }
    virtual QString GetFindText() const { return {}; }
    virtual void SetFindText(const QString& text, bool force) {}
    virtual void ShowFindPanel(int mode) {}
    // The find panel's layout (0 two rows, 1 with its options, 2 the search row only).
    virtual void SetFindPanelMode(int mode) {}
    virtual void SetRefreshFind() {}
    virtual void RefreshFind() {}
    // Copies the caption state remembered before Delete All back, before a reload drops changes.
    virtual void RestoreCaptionState() {}
};

// Makes the document with its editor view (parent is the frame); the default shows the picture only.
using DocumentHostFactory = std::function<IDocumentHost*(QWidget* parent)>;
void SetDocumentHostFactory(DocumentHostFactory factory);
const DocumentHostFactory& GetDocumentHostFactory();
