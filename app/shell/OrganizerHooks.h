#pragma once

#include <QString>

#include <functional>

class QWidget;

// What the main frame and the application use of the organizer view. The organizer implements it;
// every operation has a harmless default so a partial organizer works.
class IOrganizerView {
public:
    virtual ~IOrganizerView() = default;

    virtual QWidget* Widget() = 0;

    // View modes: 0 folder, 1 index search, 2 folder-tree search, 10 album, 11 template.
    virtual int ViewMode() const { return 0; }
    virtual bool HasFindBar() const { return false; }
    virtual QString GetSearchText() const { return {}; }
    virtual void SetSearchText(const QString& text, bool force) {}
    virtual void ShowFindPanel(int mode) {}
    virtual void StopBrowsing() {}
    virtual void SetSkipRefreshOnEnter(bool skip) {}
    virtual void SetFileToSelect(const QString& path) {}
    virtual void PromptSaveTemplate() {}
    virtual void RefreshOnEnter() {}
    virtual void RestoreStateOrOpenFolder(const QString* folder) {}
    virtual void FocusPane(int pane) {}
    virtual void OnAppActivated() {}
    virtual void PlaceFindPanel() {}
    virtual void AddFileToAlbum(const QString& path) {}
    // Shows the properties dialog of a picture (the frame's "Properties").
    virtual void ShowImageProperties(const QString& path) {}
    // Whether the organizer answers a command of the frame; the frame enables only those it answers.
    virtual bool HandlesCommand(int id) const { return false; }
    // The organize-mode state of a command: false when the organizer has no rule for it; checked is
    // -1 for a command without a check mark.
    virtual bool CommandState(int id, bool& enabled, int& checked) { return false; }
    virtual bool AddTemplateItem(const QString& name, int id) { return false; }
    virtual int GetTemplateCount() const { return 0; }
    // The frame's WM_ORGANIZER_UPDATE_TITLE and WM_ORGANIZER_UPDATE_COUNT.
    virtual void UpdateTitle() {}
    virtual void UpdateCount() {}
};

// Makes the organizer view as a child of parent; installed by the program's main().
using OrganizerViewFactory = std::function<IOrganizerView*(QWidget* parent)>;
void SetOrganizerViewFactory(OrganizerViewFactory factory);
const OrganizerViewFactory& GetOrganizerViewFactory();
