#pragma once

#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class IDocumentHost;
class IOrganizerView;
class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QStackedWidget;
class QToolBar;

// The one main window: the editor view (edit mode) or the organizer view (organize mode), each with
// its own menu bar and toolbar, swapped by the mode switch (Ctrl+G).
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kMinWidth = 680;
    static constexpr int kMinHeight = 150;

    // The document's view is shown at once; the organizer view (may be null) stays hidden.
    CMainFrame(IDocumentHost* document, IOrganizerView* organizer, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // The command's action (null for an id no menu or toolbar uses).
    QAction* Action(int id) const;
    // Registers a command the view binds itself (keys, context menu): Action(id) finds it afterwards.
    void AddViewAction(int id, QAction* action);
    // A drop-down menu of a toolbar button by its number (248, 244, 241, 242, 243, 270).
    QMenu* DropDownMenu(int id) const;
    QMenuBar* EditMenuBar() const { return m_editMenu; }
    QMenuBar* OrganizeMenuBar() const { return m_organizeMenu; }
    QToolBar* EditToolBar() const { return m_editBar; }
    QToolBar* OrganizeToolBar() const { return m_organizeBar; }
    QLabel* StatusPane(int index) const;

    bool IsEditMode() const { return m_bEditMode; }
    void OnSwitchMode();
    void ShowEditBars();
    void ShowFolderInOrganizer(const QString* folder);
    bool AddTemplateToOrganizer(const QString& name, int id);
    int GetOrganizerTemplateCount() const;
    // A file handed over by a second copy: opened through the application, in either mode.
    void OnCopyData(const QString& path);
    // After a box or dialog of the program closed, or a hand-over was served behind one: the window
    // system may leave no window active, and a tag editor removed meanwhile leaves the window with
    // nothing focused. The window takes the keys again, with the view focused when nothing shown in
    // it is.
    void TakeBackFocus();
    // The frame hands its keys to the view shown: the picture in edit mode, the thumbnail grid in
    // organize mode.
    void FocusView();
    // The title while edit mode shows, from the document.
    void UpdateEditTitle();
    // The File menu's recent files (ID_FILE_MRU_FILE1 onwards, most recent first).
    void SetRecentFiles(const QStringList& paths);
    // Decides the state of every command: the document's and the view's first (updatingCommandStates),
    // then the frame's own, then, in organize mode, the organizer's. Runs as any menu is about to
    // show, however it opens, and at every change that decides a state. Asked for while a command
    // runs, or during a pass (a rule that moved the keys), it is decided once, after them.
    void UpdateCommandStates();
    // Runs a command chosen from a menu, a button or a key; the states it leaves are decided once,
    // when it returns.
    void RunCommand(const std::function<void()>& command);
    // The widget that has the window's keys: the focused one or, while a menu opened from the
    // keyboard holds them, the one they go back to when it closes.
    QWidget* KeysWidget() const;
    // The desktop session is ending (log-out). Unsaved changes are asked about as closing the window
    // asks, once the session manager lets the program ask; Cancel, or a save that failed, cancels
    // the log-out. With nothing unsaved the log-out goes on at once, unasked. Session is
    // QSessionManager, or a stand-in with its allowsInteraction(), release() and cancel().
    template <class Session> void OnCommitData(Session& session) {
        if (!HasUnsavedChanges() || !session.allowsInteraction())
            return;
        const bool goOn = AskToSaveBeforeSessionEnd();
        session.release();
        if (!goOn)
            session.cancel();
    }

    QString m_strLastEditPath;
    QString m_strSavedTitle;
    const QString* m_pPendingFolder = nullptr;

signals:
    // A command the frame itself does not handle was chosen.
    void command(int id);
    // Command states are being decided: their owners set theirs now.
    void updatingCommandStates();

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void LoadResourceFile();
    void CreateActions();
    QMenuBar* CreateMenuBar(bool editMode);
    QToolBar* CreateToolBar(bool editMode);
    void CreateDropDownMenus();
    void CreateStatusBar();
    void SwitchMainView(QWidget* view);
    // The document's picture, or the one it is still decoding.
    QString DocumentPicture() const;
    bool SwitchToEdit();
    bool SwitchToOrganize();
    void FinishSwitch();
    // The frame's own rules and, in organize mode, the organizer's.
    void UpdateOwnCommandStates();
    // Each key has one owner per mode: the keys the frame itself carries follow the mode.
    void ApplyModeKeys();
    void OnAddToAlbum();
    void OnProperties();
    bool HasUnsavedChanges() const;
    // False when the user cancelled or the save failed.
    bool AskToSaveBeforeSessionEnd();

    IDocumentHost* m_document = nullptr;
    IOrganizerView* m_organizer = nullptr;
    QStackedWidget* m_views = nullptr;
    QWidget* m_menuHost = nullptr;
    QMenuBar* m_editMenu = nullptr;
    QMenuBar* m_organizeMenu = nullptr;
    QToolBar* m_editBar = nullptr;
    QToolBar* m_organizeBar = nullptr;
    QLabel* m_panes[3] = {};
    QMap<int, QAction*> m_actions;
    QMap<int, QMenu*> m_dropDowns;
    QMenu* m_recentMenu = nullptr;
    QAction* m_recentAnchor = nullptr;
    QPointer<QWidget> m_keysBeforeMenu;
    bool m_bEditMode = true;
    bool m_bUpdatingStates = false;
    // states asked for during a pass or a command, not yet decided
    bool m_bStatesAsked = false;
    int m_nRunningCommands = 0;
};
