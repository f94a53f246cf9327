/*
 * Builds the main window, which switches between an editing view and an organizer view, each with
 * its own menu bar and toolbar. Both modes share one QAction per command id, built from static
 * tables. A triggered action either runs a frame handler or emits command(id), always inside
 * RunCommand, whose counter defers state updates until the outermost command ends. States are
 * recomputed when menus open, focus moves and commands finish: the frame emits
 * updatingCommandStates, then applies its own rules. OnSwitchMode calls SwitchToEdit or
 * SwitchToOrganize, and then FinishSwitch swaps the bars, keys and focus.
 */
#include "app/shell/CMainFrame.h"

#include "app/shell/AppResources.h"

#include "app/document/DocumentHooks.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/CommandIds.h"
#include "app/shell/InstallSteps.h"
#include "app/shell/OrganizerHooks.h"
#include "app/shell/Settings.h"
#include "app/shell/StringTable.h"
#include "platform/FileNames.h"
#include "platform/ThreadHandover.h"
#include "platform/widgets/PlainText.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QResource>
#include <QSessionManager>
#include <QShortcut>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

namespace {

// The Tags menu's submenu of the five colour commands; a menu item -kColorsMenu places it.
constexpr int kColorsMenu = 900;

// One menu entry. Its id is a positive command id, 0 for a separator, or a negated drop-down id;
// the shortcut is text for QKeySequence, or nullptr for none.
struct MenuItem {
    int id; // 0: separator
    const char* shortcut;
};

// A menu bar entry: the string id of its title and its items in order.
struct MenuDef {
    unsigned title;
    std::vector<MenuItem> items;
};

// Edit mode's menu bar, built once on the first call. ID_FILE_MRU_FILE1 marks where the recent
// files go and gets no fixed action of its own.
const std::vector<MenuDef>& EditMenus() {
    static const std::vector<MenuDef> menus = {
        {IDS_MENU_FILE,
         {{ID_FILE_OPEN, "Ctrl+O"},
          {ID_FILE_CLOSE, nullptr},
          {ID_FILE_SAVE, "Ctrl+S"},
          {ID_FILE_SAVE_AS, nullptr},
          {ID_SAVE_MERGED, nullptr},
          {ID_SAVE_ANIMATION, nullptr},
          {0, nullptr},
          {ID_RELOAD, "F6"},
          {ID_NEXT_IMAGE, "PgDown"},
          {ID_PREV_IMAGE, "PgUp"},
          {ID_FOLDER_PRESENTATION, nullptr},
          {ID_DELETE_IMAGE, nullptr},
          {ID_EXTERNAL_EDITOR, "Ctrl+D"},
          {ID_PROPERTIES, nullptr},
          {ID_ADD_TO_ALBUM, nullptr},
          {0, nullptr},
          {ID_FILE_PRINT, "Ctrl+P"},
          {ID_FILE_PRINT_PREVIEW, nullptr},
          {0, nullptr},
          {ID_FILE_MRU_FILE1, nullptr},
          {ID_SWITCH_TO_ORGANIZE, nullptr},
          {ID_APP_EXIT, nullptr}}},
        {IDS_MENU_EDIT,
         {{ID_EDIT_COPY_IMAGE, "Ctrl+C"},
          {ID_EDIT_PASTE_IMAGE, "Ctrl+V"},
          {ID_CLEAR_CLIPBOARD, nullptr},
          {0, nullptr},
          {ID_EDIT_COMMENT, nullptr},
          {ID_RESIZE_IMAGE, "Ctrl+R"},
          {ID_ROTATE_LEFT, "Ctrl+Alt+Left"},
          {ID_ROTATE_RIGHT, "Ctrl+Alt+Right"}}},
        {IDS_MENU_TAGS,
         {{ID_ADD_TAG, "Ctrl+N"},
          {ID_DELETE_KEY, nullptr},
          {ID_DELETE_ALL, "Ctrl+Shift+Del"},
          {ID_SET_CAPTION, nullptr},
          {0, nullptr},
          {-kColorsMenu, nullptr},
          {ID_CUSTOMIZE_FONTS_COLORS, nullptr},
          {ID_RESET_MATTE, nullptr},
          {ID_AUTO_RESIZE_MATTE, "Ctrl+A"},
          {0, nullptr},
          {ID_FIND_TAGS, "Ctrl+F"},
          {ID_SAVE_TEMPLATE, nullptr},
          {ID_APPLY_TEMPLATE, nullptr},
          {ID_EXPORT_REGIONS, nullptr},
          {ID_RUN_TAGS_PRESENTATION, nullptr}}},
        {IDS_MENU_VIEW,
         {{ID_SHOW_TAGS, "Ctrl+H"},
          {ID_SHOW_CAPTION, "Ctrl+Shift+H"},
          {ID_SHOW_REGIONS, nullptr},
          {ID_SHOW_ALL_REGIONS, nullptr},
          {ID_SHOW_MATTE, "Ctrl+M"},
          {ID_SHOW_HIDE, nullptr},
          {ID_SHOW_TAGS_AS_BALLOONS, nullptr},
          {0, nullptr},
          {ID_REAL_SIZE, "Ctrl+Alt+0"},
          {ID_FIT_SCREEN, "Ctrl+0"},
          {ID_ZOOM_IN, "Ctrl+Num++"},
          {ID_ZOOM_OUT, "Ctrl+Num+-"},
          {0, nullptr},
          {ID_SHOW_TIPS, "Ctrl+T"}}},
        {IDS_MENU_SHARE,
         {{ID_PUBLISH_TO_BLOG, "Ctrl+B"},
          {ID_SEND_BY_MAIL, "Ctrl+E"},
          {ID_EXPORT_IMAGE_HTML, "Ctrl+L"},
          {ID_EXPORT_FOLDER_HTML, nullptr},
          {ID_FLICKR, nullptr}}},
        {IDS_MENU_TOOLS,
         {{ID_EXPORT_TAGS_XML, nullptr}, {ID_IMPORT_TAGS_XML, nullptr}, {0, nullptr}, {ID_OPTIONS, nullptr}}},
        {IDS_MENU_HELP,
         {{ID_HELP, "F1"},
          {ID_HELP_HOME, nullptr},
          {ID_HELP_FEEDBACK_FORM, nullptr},
          {ID_HELP_FEEDBACK_EMAIL, nullptr},
          {ID_HELP_FORUM, nullptr},
          {ID_HELP_ONLINE_GALLERIES, nullptr},
          {0, nullptr},
          {ID_CHECK_NEW_VERSION, nullptr},
          {ID_APP_ABOUT, nullptr}}},
    };
    return menus;
}

// Organize mode's menu bar. Ids it shares with edit mode map to the same QAction, so that action
// sits in both bars and one shortcut set on it serves both.
const std::vector<MenuDef>& OrganizeMenus() {
    static const std::vector<MenuDef> menus = {
        {IDS_MENU_FILE,
         {{ID_SWITCH_TO_EDIT, nullptr},
          {ID_ORGANIZER_ADD_TO_INDEX, nullptr},
          {ID_ORGANIZER_REFRESH, "F5"},
          {0, nullptr},
          {ID_APP_EXIT, nullptr}}},
        {IDS_MENU_EDIT,
         {{ID_EDIT_COPY_IMAGE, "Ctrl+C"},
          {ID_EDIT_CUT_IMAGE, "Ctrl+X"},
          {ID_EDIT_PASTE_IMAGE, "Ctrl+V"},
          {ID_DELETE_IMAGE, nullptr},
          {ID_ORGANIZER_RENAME_FILE, nullptr},
          {0, nullptr},
          {ID_ORGANIZER_ROTATE_LEFT, "Ctrl+Alt+Left"},
          {ID_ORGANIZER_ROTATE_RIGHT, "Ctrl+Alt+Right"}}},
        {IDS_MENU_VIEW,
         {{ID_ORGANIZER_THUMB_32, nullptr},
          {ID_ORGANIZER_THUMB_48, nullptr},
          {ID_ORGANIZER_THUMB_64, nullptr},
          {ID_ORGANIZER_THUMB_96, nullptr},
          {ID_ORGANIZER_THUMB_128, nullptr},
          {0, nullptr},
          {ID_ORGANIZER_SHOW_TAGS, nullptr},
          {ID_ORGANIZER_SHOW_EXIF, nullptr},
          {ID_ORGANIZER_SHOW_IPTC, nullptr},
          {ID_ORGANIZER_SHOW_COMMENT, nullptr},
          {0, nullptr},
          {ID_SHOW_TAGS_AS_BALLOONS, nullptr}}},
        {IDS_MENU_ALBUMS,
         {{ID_ORGANIZER_ADD_TO_CURRENT_ALBUM, nullptr},
          {ID_ORGANIZER_ADD_TO_CHOSEN_ALBUM, nullptr},
          {ID_ORGANIZER_MOVE_TO_ALBUM, nullptr},
          {0, nullptr},
          {ID_ORGANIZER_ADD_ALBUM, nullptr},
          {ID_ORGANIZER_DELETE_ALBUM, nullptr},
          {ID_ORGANIZER_RENAME_ALBUM, nullptr},
          {0, nullptr},
          {ID_ORGANIZER_START_PRESENTATION, nullptr},
          {ID_ORGANIZER_STOP_PRESENTATION, nullptr}}},
        {IDS_MENU_SHARE,
         {{ID_ORGANIZER_SEND_MAIL, "Ctrl+E"},
          {ID_ORGANIZER_EXPORT_HTML, "Ctrl+L"},
          {ID_ORGANIZER_PUBLISH_BLOG, "Ctrl+B"},
          {ID_ORGANIZER_EXPORT_FLICKR, "Ctrl+K"}}},
        {IDS_MENU_TOOLS, {{ID_OPTIONS, nullptr}}},
        {IDS_MENU_HELP,
         {{ID_HELP, nullptr},
          {ID_HELP_HOME, nullptr},
          {ID_HELP_FEEDBACK_FORM, nullptr},
          {ID_HELP_FEEDBACK_EMAIL, nullptr},
          {ID_HELP_FORUM, nullptr},
          {ID_HELP_ONLINE_GALLERIES, nullptr},
          {0, nullptr},
          {ID_CHECK_NEW_VERSION, nullptr},
          {ID_APP_ABOUT, nullptr}}},
    };
    return menus;
}

// Toolbar buttons; a drop-down names its menu.
struct ToolButton {
    // The command id, which CreateActions turns into an action.
    int id;
    // Non-zero: the id of the DropDowns() menu opened by this button's arrow.
    int dropDown;
    // A style icon, or kNoIcon to leave the action with its :/icons picture or, failing that, its
    // text.
    QStyle::StandardPixmap icon;
};

// SP_CustomBase names no standard pixmap, so it serves as the marker for "no style icon".
constexpr QStyle::StandardPixmap kNoIcon = QStyle::SP_CustomBase;

// The edit toolbar's buttons in order, built once.
const std::vector<ToolButton>& EditButtons() {
    static const std::vector<ToolButton> buttons = {
        {ID_SWITCH_TO_ORGANIZE, 0, QStyle::SP_FileDialogListView},
        {ID_FILE_OPEN, 0, QStyle::SP_DialogOpenButton},
        {ID_FILE_SAVE, 248, QStyle::SP_DialogSaveButton},
        {ID_EDIT_PASTE_IMAGE, 0, kNoIcon},
        {ID_ZOOM_IN, 0, kNoIcon},
        {ID_ZOOM_OUT, 0, kNoIcon},
        {ID_VIEW_FIT_TO_SCREEN, 0, kNoIcon},
        {ID_ADD_TAG, 0, kNoIcon},
        {ID_DELETE_KEY, 0, QStyle::SP_TrashIcon},
        {ID_SHOW_HIDE, 244, kNoIcon},
        {ID_SEND_BY_MAIL, 241, kNoIcon},
        {ID_EXPORT_IMAGE_HTML, 242, kNoIcon},
        {ID_PUBLISH_TO_BLOG, 0, kNoIcon},
        {ID_FLICKR, 243, kNoIcon},
        {ID_PREV_IMAGE, 0, QStyle::SP_ArrowBack},
        {ID_NEXT_IMAGE, 0, QStyle::SP_ArrowForward},
        {ID_EXTERNAL_EDITOR, 0, kNoIcon},
        {ID_EDIT_COMMENT, 0, kNoIcon},
    };
    return buttons;
}

// The organize toolbar's buttons in order, built once.
const std::vector<ToolButton>& OrganizeButtons() {
    static const std::vector<ToolButton> buttons = {
        {ID_SWITCH_TO_EDIT, 0, QStyle::SP_FileDialogDetailedView},
        {ID_APP_ABOUT, 0, QStyle::SP_MessageBoxInformation},
        {ID_ORGANIZER_SEND_MAIL, 0, kNoIcon},
        {ID_ORGANIZER_EXPORT_HTML, 0, kNoIcon},
        {ID_ORGANIZER_PUBLISH_BLOG, 0, kNoIcon},
        {ID_ORGANIZER_EXPORT_FLICKR, 0, kNoIcon},
        {ID_ORGANIZER_ROTATE_LEFT, 0, kNoIcon},
        {ID_ORGANIZER_ROTATE_RIGHT, 0, kNoIcon},
        {ID_ORGANIZER_REFRESH, 0, QStyle::SP_BrowserReload},
        {ID_ORGANIZER_THUMB_SIZE, 270, kNoIcon},
    };
    return buttons;
}

// A menu opened from a toolbar button's arrow or placed as a submenu. Its id matches a
// ToolButton::dropDown or a negated MenuItem id.
struct DropDownDef {
    int id;
    unsigned title;
    std::vector<int> items;
};

// Built once. CreateDropDownMenus turns each entry into a QMenu keyed by its id.
const std::vector<DropDownDef>& DropDowns() {
    static const std::vector<DropDownDef> menus = {
        {kColorsMenu,
         IDS_MENU_COLORS,
         {ID_TAG_COLOR, ID_TAG_TEXT_COLOR, ID_CAPTION_COLOR, ID_CAPTION_TEXT_COLOR, ID_CALLOUT_COLOR}},
        {248, IDS_MENU_SAVE, {ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_SAVE_MERGED, ID_SAVE_ANIMATION}},
        {244,
         IDS_MENU_SHOW,
         {ID_SHOW_TAGS, ID_SHOW_CAPTION, ID_SHOW_REGIONS, ID_SHOW_ALL_REGIONS, ID_SHOW_MATTE}},
        {241, IDS_MENU_EMAIL, {ID_MAIL_TAGGED, ID_MAIL_MERGED}},
        {242, IDS_MENU_EXPORT, {ID_EXPORT_IMAGE_HTML, ID_EXPORT_FOLDER_HTML, ID_EXPORT_REGIONS}},
        {243, IDS_MENU_FLICKR, {ID_EXPORT_IMAGE_FLICKR, ID_EXPORT_FOLDER_FLICKR, ID_IMPORT_FROM_FLICKR}},
        {270,
         IDS_MENU_THUMB_SIZE,
         {ID_ORGANIZER_THUMB_32, ID_ORGANIZER_THUMB_48, ID_ORGANIZER_THUMB_64, ID_ORGANIZER_THUMB_96,
          ID_ORGANIZER_THUMB_128}},
    };
    return menus;
}

// Edit-mode commands whose keys no menu bar holds: the frame carries them in edit mode only.
const std::vector<int>& EditFrameKeys() {
    // Adding this action to the frame or removing it (ApplyModeKeys) is what turns its key on and
    // off.
    static const std::vector<int> ids = {ID_EXPORT_IMAGE_FLICKR};
    return ids;
}

// Commands that carry a check mark.
bool IsCheckable(int id) {
    // These are checkable from the start; UpdateOwnCommandStates may make more of them checkable
    // when the organizer reports a check state.
    switch (id) {
    case ID_SWITCH_TO_ORGANIZE:
    case ID_SWITCH_TO_EDIT:
    case ID_SHOW_TAGS:
    case ID_SHOW_CAPTION:
    case ID_SHOW_REGIONS:
    case ID_SHOW_ALL_REGIONS:
    case ID_SHOW_MATTE:
    case ID_SHOW_TAGS_AS_BALLOONS:
    case ID_REAL_SIZE:
    case ID_FIT_SCREEN:
    case ID_SHOW_TIPS:
    case ID_ORGANIZER_THUMB_32:
    case ID_ORGANIZER_THUMB_48:
    case ID_ORGANIZER_THUMB_64:
    case ID_ORGANIZER_THUMB_96:
    case ID_ORGANIZER_THUMB_128:
    case ID_ORGANIZER_SHOW_TAGS:
    case ID_ORGANIZER_SHOW_EXIF:
    case ID_ORGANIZER_SHOW_IPTC:
    case ID_ORGANIZER_SHOW_COMMENT:
        return true;
    default:
        return false;
    }
}

QString MenuText(int id) {
    // The string may carry a tab and a shortcut label after the text: "Open\tCtrl+O" yields
    // "Open", and a text without a tab stays whole.
    QString text = LoadString(unsigned(id));
    // Shortcuts are the actions' own; the table keeps them for the menu text only.
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    return tab >= 0 ? text.left(tab) : text;
}

} // namespace

// Either host may be null. Its view is then not added to the stack, and without an organizer
// SwitchToOrganize refuses every switch.
CMainFrame::CMainFrame(IDocumentHost* document, IOrganizerView* organizer, QWidget* parent)
    : QMainWindow(parent), m_document(document), m_organizer(organizer) {
    InitAppResources();
    LoadResourceFile();
    // Actions must exist before the drop-down menus and menu bars are built, since those only
    // place existing actions by id.
    CreateActions();
    CreateDropDownMenus();

    // Both menu bars live in one host widget set as the menu widget, so a mode switch only hides
    // one bar and shows the other.
    m_menuHost = new QWidget(this);
    auto* menuLayout = new QVBoxLayout(m_menuHost);
    menuLayout->setContentsMargins(0, 0, 0, 0);
    menuLayout->setSpacing(0);
    m_editMenu = CreateMenuBar(true);
    m_organizeMenu = CreateMenuBar(false);
    menuLayout->addWidget(m_editMenu);
    menuLayout->addWidget(m_organizeMenu);
    setMenuWidget(m_menuHost);

    m_editBar = CreateToolBar(true);
    m_organizeBar = CreateToolBar(false);
    addToolBar(Qt::TopToolBarArea, m_editBar);
    addToolBar(Qt::TopToolBarArea, m_organizeBar);
    CreateStatusBar();

    // The organizer's widget joins the stack but shows only once SwitchMainView picks it; the
    // document view is current at start.
    m_views = new QStackedWidget(this);
    if (m_document)
        m_views->addWidget(m_document->View());
    if (m_organizer)
        m_views->addWidget(m_organizer->Widget());
    if (m_document)
        m_views->setCurrentWidget(m_document->View());
    setCentralWidget(m_views);

    // Calls OnSwitchMode directly, outside RunCommand, so the key works whichever menu bar shows.
    auto* toggle = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), this);
    connect(toggle, &QShortcut::activated, this, &CMainFrame::OnSwitchMode);

    // However a menu opens (a click, Alt and its letter, a toolbar button's arrow), its commands show
    // the states decided as it opens.
    // A menu that opens while a command still runs (in a loop of its own) decides them then too.
    const auto decideAsMenuOpens = [this] {
        // Zeroing the counter lets UpdateCommandStates run while a command is in progress.
        // Restoring it afterwards lets that command's RunCommand count down to zero as usual.
        const int running = std::exchange(m_nRunningCommands, 0);
        UpdateCommandStates();
        m_nRunningCommands = running;
    };
    // findChildren reaches every menu of both bars, including the hidden bar's menus.
    for (QMenuBar* bar : {m_editMenu, m_organizeMenu})
        for (QMenu* menu : bar->findChildren<QMenu*>())
            connect(menu, &QMenu::aboutToShow, this, decideAsMenuOpens);
    // The drop-downs are children of the frame rather than of a bar, so they are connected here;
    // the colours submenu shown in the Tags menu is one of them.
    for (QMenu* menu : std::as_const(m_dropDowns))
        connect(menu, &QMenu::aboutToShow, this, decideAsMenuOpens);
    // Which pane has the keys decides commands (Paste Image, the organizer's file commands).
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Menus take the focus while open. The widget that had the keys before them is remembered,
        // so KeysWidget can still answer for it.
        const auto holdsMenu = [](const QWidget* w) {
            return qobject_cast<const QMenuBar*>(w) || qobject_cast<const QMenu*>(w);
        };
        // Focus leaving the menus clears the memory. Moving from one menu to another keeps it.
        // Only a non-menu widget of this window is ever stored.
        if (!holdsMenu(now))
            m_keysBeforeMenu = nullptr;
        else if (old && !holdsMenu(old) && old->window() == this)
            m_keysBeforeMenu = old;
        UpdateCommandStates();
    });
    // The window starts with the edit bars showing. ApplyModeKeys then adds or removes the
    // edit-only keys to match m_bEditMode.
    m_organizeMenu->hide();
    m_organizeBar->hide();
    ApplyModeKeys();
    setMinimumSize(kMinWidth, kMinHeight);
    setWindowTitle(LoadString(AFX_IDS_APP_TITLE));
    UpdateCommandStates();
    // This application-wide filter lets eventFilter see modal windows of the whole program hide.
    qApp->installEventFilter(this);
    // Answered before the session manager goes on: the connection must be direct.
    connect(
        qApp, &QGuiApplication::commitDataRequest, this,
        [this](QSessionManager& session) { OnCommitData(session); }, Qt::DirectConnection);
}

CMainFrame::~CMainFrame() {
    // the children go after this: focus moves while they do must not reach the frame's rules
    disconnect(qApp, nullptr, this, nullptr);
    // Removing the filter ensures eventFilter is no longer called on a frame that is being
    // destroyed.
    qApp->removeEventFilter(this);
}

void CMainFrame::LoadResourceFile() {
    // "Resources" may name a resource file (data only) in the program's data folder.
    const QString name = ReadSettingString(setting::Resources);
    // Only a bare name ending in .rcc is taken. Any '/' and the name ".." are refused: "extra.rcc"
    // loads, "sub/extra.rcc" does not.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..") ||
        !name.endsWith(QLatin1String(".rcc")))
        return;
    QResource::registerResource(AppDataFolder() + name);
}

void CMainFrame::CreateActions() {
    // Each id gets one action however many tables list it; the text and checkability set on first
    // creation stay.
    auto add = [this](int id) {
        if (m_actions.contains(id))
            return;
        auto* action = new QAction(MenuText(id), this);
        action->setData(id);
        action->setCheckable(IsCheckable(id));
        // Every trigger runs inside RunCommand. Ids the frame does not handle itself leave through
        // the command signal.
        connect(action, &QAction::triggered, this, [this, id] {
            RunCommand([this, id] {
                switch (id) {
                case ID_SWITCH_TO_ORGANIZE:
                case ID_SWITCH_TO_EDIT:
                    OnSwitchMode();
                    break;
                case ID_APP_EXIT:
                    close();
                    break;
                case ID_ADD_TO_ALBUM:
                    OnAddToAlbum();
                    break;
                case ID_PROPERTIES:
                    OnProperties();
                    break;
                default:
                    emit command(id);
                    break;
                }
            });
        });
        m_actions.insert(id, action);
    };
    // ID_FILE_MRU_FILE1 is skipped here because SetRecentFiles creates the actions from that id
    // upwards, one per path.
    for (const auto* menus : {&EditMenus(), &OrganizeMenus()})
        for (const MenuDef& menu : *menus)
            for (const MenuItem& item : menu.items)
                if (item.id > 0 && item.id != ID_FILE_MRU_FILE1)
                    add(item.id);
    for (const auto* buttons : {&EditButtons(), &OrganizeButtons()})
        for (const ToolButton& button : *buttons)
            add(button.id);
    for (const DropDownDef& menu : DropDowns())
        for (int id : menu.items)
            add(id);
    // Shortcuts: each key once per mode, on the action that owns it (the other mode's menu bar is
    // hidden, so its keys do not compete).
    for (const auto* menus : {&EditMenus(), &OrganizeMenus()})
        for (const MenuDef& menu : *menus)
            for (const MenuItem& item : menu.items)
                if (item.id > 0 && item.shortcut)
                    m_actions[item.id]->setShortcut(QKeySequence(QString::fromLatin1(item.shortcut)));
    // Set after the table loop, so the platform's standard Delete key is the one ID_DELETE_KEY
    // ends up with.
    m_actions[ID_DELETE_KEY]->setShortcut(QKeySequence::Delete);
    // The keypad's + and - do not always come marked as keypad keys (it depends on the keyboard, its
    // layout and NumLock): the same keys unmarked zoom as well.
    for (const auto& [id, key] : {std::pair{ID_ZOOM_IN, Qt::Key_Plus}, std::pair{ID_ZOOM_OUT, Qt::Key_Minus}})
        m_actions[id]->setShortcuts(
            QList<QKeySequence>{QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, key),
                                QKeyCombination(Qt::ControlModifier, key)});
    // Ctrl+K of edit mode belongs to the Flickr drop-down, which no menu bar holds: the frame
    // carries it while edit mode shows (ApplyModeKeys), as organize mode gives the key to its own
    // photo-sharing export.
    m_actions[ID_EXPORT_IMAGE_FLICKR]->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    // Window context lets a key fire wherever the focus sits inside this window, not only in the
    // widget that holds the action.
    for (QAction* action : std::as_const(m_actions))
        action->setShortcutContext(Qt::WindowShortcut);
    // The program's own pictures first, then the style's.
    for (QAction* action : std::as_const(m_actions)) {
        // A command with id n looks for :/icons/n.png. LoadResourceFile has already run, so a
        // registered .rcc may supply such pictures too.
        const QString picture = QStringLiteral(":/icons/%1.png").arg(action->data().toInt());
        if (QFile::exists(picture))
            action->setIcon(QIcon(picture));
    }
    // Style icons are set afterwards, so they replace any :/icons picture on these toolbar
    // actions.
    for (const ToolButton& b : EditButtons())
        if (b.icon != kNoIcon)
            m_actions[b.id]->setIcon(style()->standardIcon(b.icon));
    for (const ToolButton& b : OrganizeButtons())
        if (b.icon != kNoIcon)
            m_actions[b.id]->setIcon(style()->standardIcon(b.icon));
}

void CMainFrame::CreateDropDownMenus() {
    // The drop-downs hold the very actions the menus use, so checks and enabled states match in
    // both places.
    for (const DropDownDef& def : DropDowns()) {
        auto* menu = new QMenu(LoadString(def.title), this);
        for (int id : def.items)
            menu->addAction(m_actions.value(id));
        m_dropDowns.insert(def.id, menu);
    }
}

QMenuBar* CMainFrame::CreateMenuBar(bool editMode) {
    auto* bar = new QMenuBar(m_menuHost);
    // A non-native bar stays a widget inside m_menuHost, so hiding and showing it follows the
    // mode.
    bar->setNativeMenuBar(false);
    for (const MenuDef& def : editMode ? EditMenus() : OrganizeMenus()) {
        QMenu* menu = bar->addMenu(LoadString(def.title));
        for (const MenuItem& item : def.items) {
            if (item.id == 0) {
                menu->addSeparator();
            } else if (item.id == ID_FILE_MRU_FILE1) {
                // The recent files go before this separator; it shows only with them.
                m_recentMenu = menu;
                // Only the edit menus list ID_FILE_MRU_FILE1, so m_recentMenu is edit mode's File
                // menu. The anchor is the separator the recent entries are inserted before.
                m_recentAnchor = menu->addSeparator();
                m_recentAnchor->setVisible(false);
            } else if (item.id < 0) {
                // A negated id names a drop-down; the Tags item -900 places the colours submenu.
                menu->addMenu(m_dropDowns.value(-item.id));
            } else {
                menu->addAction(m_actions.value(item.id));
            }
        }
    }
    return bar;
}

QToolBar* CMainFrame::CreateToolBar(bool editMode) {
    auto* bar = new QToolBar(LoadString(editMode ? IDS_TOOLBAR_EDIT : IDS_TOOLBAR_ORGANIZE), this);
    bar->setObjectName(editMode ? QStringLiteral("toolbar128") : QStringLiteral("toolbar260"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (const ToolButton& def : editMode ? EditButtons() : OrganizeButtons()) {
        QAction* action = m_actions.value(def.id);
        // Plain buttons are added as actions. A button with a drop-down needs its own QToolButton
        // to carry the menu.
        if (def.dropDown == 0) {
            bar->addAction(action);
            continue;
        }
        auto* button = new QToolButton(bar);
        // as the toolbar's own buttons: clicked, never a stop for the keys
        button->setFocusPolicy(Qt::NoFocus);
        button->setDefaultAction(action);
        button->setMenu(m_dropDowns.value(def.dropDown));
        // With MenuButtonPopup, a click on the face runs the default action and the arrow opens
        // the menu.
        button->setPopupMode(QToolButton::MenuButtonPopup);
        bar->addWidget(button);
    }
    // Buttons without a picture yet show their text.
    for (QAction* action : bar->actions())
        if (QWidget* w = bar->widgetForAction(action))
            if (auto* tb = qobject_cast<QToolButton*>(w); tb && tb->icon().isNull())
                tb->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return bar;
}

void CMainFrame::CreateStatusBar() {
    const QFontMetrics fm(font());
    // Pane 0 stretches with the window. Panes 1 and 2 are permanent, with a minimum width measured
    // from a sample string in the window's font.
    for (int i = 0; i < 3; ++i) {
        m_panes[i] = platform::NewPlainLabel({}, this);
        if (i == 0) {
            statusBar()->addWidget(m_panes[i], 1);
        } else {
            const QString sizing = LoadString(i == 1 ? IDS_STATUS_PANE_WIDE : IDS_STATUS_PANE_NARROW);
            m_panes[i]->setMinimumWidth(fm.horizontalAdvance(sizing));
            statusBar()->addPermanentWidget(m_panes[i]);
        }
    }
}

// Gives nullptr for an id the frame has no action for.
QAction* CMainFrame::Action(int id) const {
    return m_actions.value(id, nullptr);
}

// A view may register its own action for an id. An id already present keeps its existing action,
// so the frame's actions win.
void CMainFrame::AddViewAction(int id, QAction* action) {
    if (!m_actions.contains(id))
        m_actions.insert(id, action);
}

QMenu* CMainFrame::DropDownMenu(int id) const {
    return m_dropDowns.value(id, nullptr);
}

QLabel* CMainFrame::StatusPane(int index) const {
    // Only indexes 0 to 2 name a pane; any other index gives nullptr.
    return index >= 0 && index < 3 ? m_panes[index] : nullptr;
}

void CMainFrame::SetRecentFiles(const QStringList& paths) {
    if (!m_recentMenu)
        return;
    // The entry chosen may be the one asking for this: it goes once its signal has returned.
    for (int id = ID_FILE_MRU_FILE1; m_actions.contains(id); ++id) {
        // Recent-file ids run on from ID_FILE_MRU_FILE1 without a gap, so the loop stopping at the
        // first missing id removes every entry.
        QAction* old = m_actions.take(id);
        m_recentMenu->removeAction(old);
        old->deleteLater();
    }
    for (int i = 0; i < paths.size(); ++i) {
        QString shown = paths[i];
        // Doubled, '&' shows literally, so a path such as "a&b" does not turn 'b' into a mnemonic.
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // Entries are numbered from 1: the first path gets arg 1, the second 2.
        auto* action = new QAction(LoadString(IDS_RECENT_FILE).arg(i + 1).arg(shown), this);
        const int id = ID_FILE_MRU_FILE1 + i;
        action->setData(id);
        // Recent entries bypass RunCommand and emit command(id) directly. Their index in paths is
        // id - ID_FILE_MRU_FILE1.
        connect(action, &QAction::triggered, this, [this, id] { emit command(id); });
        // Each entry goes before the hidden anchor separator, so the entries appear in path order.
        m_recentMenu->insertAction(m_recentAnchor, action);
        m_actions.insert(id, action);
    }
    // The separator shows only when there is at least one recent file.
    m_recentAnchor->setVisible(!paths.isEmpty());
}

// While a menu or menu bar has the focus, gives the widget that had the keys before it, which may
// be nullptr.
QWidget* CMainFrame::KeysWidget() const {
    QWidget* focus = QApplication::focusWidget();
    if (qobject_cast<QMenuBar*>(focus) || qobject_cast<QMenu*>(focus))
        return m_keysBeforeMenu;
    return focus;
}

void CMainFrame::UpdateCommandStates() {
    // A nested call, or one made while a command runs, only flags a request. The pass under way,
    // or RunCommand's final update, then covers it.
    if (m_bUpdatingStates || m_nRunningCommands > 0) {
        m_bStatesAsked = true;
        return;
    }
    m_bUpdatingStates = true;
    // A pass that itself changed what decides a state (the keys moved) is followed by one more; a
    // rule that changes something at every pass cannot hold the window here.
    for (int pass = 0; pass < 3; ++pass) {
        m_bStatesAsked = false;
        emit updatingCommandStates();
        // Others answer through the signal first. The frame's own rules run last, so they override
        // what the signal's receivers set.
        UpdateOwnCommandStates();
        if (!m_bStatesAsked)
            break;
    }
    m_bStatesAsked = false;
    m_bUpdatingStates = false;
}

void CMainFrame::RunCommand(const std::function<void()>& command) {
    // Nested commands only count up; states are updated once, when the outermost command ends.
    // With the counter at 2, the inner end gives 1 and no update, and the outer end gives 0 and an
    // update.
    ++m_nRunningCommands;
    command();
    if (--m_nRunningCommands == 0)
        UpdateCommandStates();
}

void CMainFrame::UpdateOwnCommandStates() {
    // The two switch commands mark the current mode: exactly one of them is checked.
    m_actions[ID_SWITCH_TO_ORGANIZE]->setChecked(!m_bEditMode);
    m_actions[ID_SWITCH_TO_EDIT]->setChecked(m_bEditMode);
    if (CQuillonEditApp* app = AfxGetApp())
        m_actions[ID_CHECK_NEW_VERSION]->setEnabled(app->MayCheckVersion());
    // A document without a path counts as no picture, so Add to Album and Properties stay
    // disabled.
    const bool picture = m_document && !m_document->PathName().isEmpty();
    const auto organizerAnswers = [this](int id) { return m_organizer && m_organizer->HandlesCommand(id); };
    m_actions[ID_ADD_TO_ALBUM]->setEnabled(m_bEditMode && picture && organizerAnswers(ID_ADD_TO_ALBUM));
    m_actions[ID_PROPERTIES]->setEnabled(m_bEditMode && picture && organizerAnswers(ID_PROPERTIES));
    // organize mode: the organizer's rule decides each command it knows
    if (m_bEditMode || !m_organizer) {
        // Outside organize mode, or with no organizer, these organizer commands are enabled only
        // if the organizer says it handles them, which is false with no organizer.
        for (int id : {ID_ORGANIZER_REFRESH, ID_ORGANIZER_EXPORT_HTML, ID_ORGANIZER_PUBLISH_BLOG,
                       ID_ORGANIZER_EXPORT_FLICKR, ID_ORGANIZER_ROTATE_LEFT, ID_ORGANIZER_ROTATE_RIGHT,
                       ID_ORGANIZER_ADD_TO_INDEX, ID_ORGANIZER_THUMB_SIZE})
            m_actions[id]->setEnabled(organizerAnswers(id));
        return;
    }
    // Each action the organizer claims gets its enabled state. A checked value of -1 leaves the
    // check mark alone; 0 or 1 makes the action checkable and sets the mark.
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) {
        bool enabled = false;
        int checked = -1;
        if (!m_organizer->CommandState(it.key(), enabled, checked))
            continue;
        it.value()->setEnabled(enabled);
        if (checked >= 0) {
            it.value()->setCheckable(true);
            it.value()->setChecked(checked != 0);
        }
    }
}

// m_strSavedTitle is the title that SwitchToEdit puts back on the window.
void CMainFrame::UpdateEditTitle() {
    if (!m_document)
        return;
    // A picture that arrives while the organizer shows gets its title when the editor comes back.
    if (m_bEditMode)
        setWindowTitle(m_document->Title());
    else
        m_strSavedTitle = m_document->Title();
}

void CMainFrame::ShowEditBars() {
    m_organizeMenu->hide();
    m_organizeBar->hide();
    m_editMenu->show();
    m_editBar->show();
}

void CMainFrame::SwitchMainView(QWidget* view) {
    // A null view, or one that is not in the stack, is ignored.
    if (view && m_views->indexOf(view) >= 0)
        m_views->setCurrentWidget(view);
}

void CMainFrame::OnSwitchMode() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The view that shows decides the direction, not m_bEditMode: when the organizer shows, the
    // switch goes to edit.
    const bool organizerShows = m_organizer && m_views->currentWidget() == m_organizer->Widget();
    const bool switched = organizerShows ? SwitchToEdit() : SwitchToOrganize();
    // A refused switch skips FinishSwitch, leaving bars, keys and focus as they were. Only
    // SwitchToOrganize can refuse: no organizer, Cancel, or a failed save.
    if (switched)
        FinishSwitch();
    QApplication::restoreOverrideCursor();
}

QString CMainFrame::DocumentPicture() const {
    // While a picture is being opened, its path counts rather than that of the picture loaded.
    const QString opening = m_document->OpeningPath();
    return opening.isEmpty() ? m_document->PathName() : opening;
}

bool CMainFrame::SwitchToEdit() {
    bool opened = false;
    if (m_document) {
        const QString current = DocumentPicture();
        // The picture remembered on leaving edit mode differs from the current one: the remembered
        // picture is reopened, or the current one is closed when none was remembered.
        if (m_strLastEditPath != current) {
            if (!m_strLastEditPath.isEmpty()) {
                // The application's OpenDocumentFile is preferred when there is an application
                // object; otherwise the document opens the file itself.
                if (CQuillonEditApp* app = AfxGetApp())
                    app->OpenDocumentFile(m_strLastEditPath);
                else
                    m_document->OpenDocumentFile(m_strLastEditPath);
                opened = true;
            } else {
                m_document->CloseImage();
            }
        } else if (!current.isEmpty() && !platform::ExistsAt(current)) {
            // The picture is the same one, but no file exists at its path any more, so it is
            // closed.
            m_document->CloseImage();
        }
        m_document->ClearSavedFlags();
    }
    QString search;
    if (m_organizer) {
        // The organizer's search text is carried over to the editor's find panel below.
        search = m_organizer->GetSearchText();
        m_organizer->ShowFindPanel(0);
        m_organizer->StopBrowsing();
        m_organizer->SetSkipRefreshOnEnter(false);
        m_organizer->PromptSaveTemplate();
    }
    if (m_document)
        SwitchMainView(m_document->View());
    setWindowTitle(m_strSavedTitle);
    if (m_document) {
        m_document->SetOrganizeMode(false);
        if (m_document->HasFindPanel()) {
            m_document->SetFindText(search, true);
            m_document->ShowFindPanel(1);
            // A non-zero view mode flags a find refresh. The refresh runs at once only when no
            // picture was reopened; otherwise it is only marked with SetRefreshFind.
            if (m_organizer && m_organizer->ViewMode() != 0) {
                m_document->SetRefreshFind();
                if (!opened)
                    m_document->RefreshFind();
            }
        }
    }
    m_bEditMode = true;
    // Only a reopened picture needs a new title; otherwise the title restored above stands.
    if (opened)
        UpdateEditTitle();
    return true;
}

bool CMainFrame::SwitchToOrganize() {
    if (!m_organizer)
        return false;
    QString search;
    if (m_document) {
        // A running tag presentation stops before the organizer takes over.
        m_document->StopTagPresentation();
        search = m_document->GetFindText();
        // Remembered so that SwitchToEdit can tell whether the picture changed while the organizer
        // showed.
        m_strLastEditPath = DocumentPicture();
        if (m_document->IsModified()) {
            const auto answer = platform::ShowPlainMessage(
                this, QMessageBox::Question, LoadString(IDS_CHANGED_FILE_CAPTION),
                LoadString(IDS_CHANGED_FILE), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            // Cancel, or closing the box without an answer, stops the switch.
            if (answer != QMessageBox::Yes && answer != QMessageBox::No)
                return false;
            if (answer == QMessageBox::Yes) {
                // A failed save keeps the user in edit mode with the changes.
                if (!m_document->SaveDocument())
                    return false;
                // After a successful save, the organizer selects the saved file.
                m_organizer->SetFileToSelect(m_strLastEditPath);
            } else {
                // No: the changes are dropped by reloading the picture from its file, and the
                // document is marked unmodified.
                m_document->RestoreCaptionState();
                m_document->ReloadFromFile();
                m_document->SetModified(false);
            }
        } else if (m_document->SavedOther()) {
            // With no unsaved changes, a save to another file makes the organizer skip its refresh
            // on entry, while a save to this picture's file selects that file.
            m_organizer->SetSkipRefreshOnEnter(true);
        } else if (m_document->SavedCurrent()) {
            m_organizer->SetFileToSelect(m_strLastEditPath);
        }
        m_document->ShowFindPanel(0);
    }
    SwitchMainView(m_organizer->Widget());
    // The edit title is kept for SwitchToEdit, and the window shows the application title
    // meanwhile.
    m_strSavedTitle = windowTitle();
    setWindowTitle(LoadString(AFX_IDS_APP_TITLE));
    m_bEditMode = false;
    if (m_document)
        m_document->SetOrganizeMode(true);

    m_organizer->RefreshOnEnter();
    // m_pPendingFolder is non-null only during ShowFolderInOrganizer.
    m_organizer->RestoreStateOrOpenFolder(m_pPendingFolder);
    if (m_organizer->HasFindBar())
        m_organizer->SetSearchText(search, false);
    m_organizer->ShowFindPanel(1);
    m_organizer->FocusPane(1);
    // Both calls are posted, so they run after this switch and FinishSwitch have returned.
    platform::PostTo(this, [this] { m_organizer->UpdateTitle(); });
    platform::PostTo(this, [this] { m_organizer->UpdateCount(); });
    return true;
}

void CMainFrame::ApplyModeKeys() {
    // Adding the action to the frame makes its key work while edit mode shows. Removing it frees
    // the key for organize mode's own action.
    for (int id : EditFrameKeys()) {
        if (m_bEditMode)
            addAction(m_actions[id]);
        else
            removeAction(m_actions[id]);
    }
}

void CMainFrame::FinishSwitch() {
    ApplyModeKeys();
    if (m_bEditMode) {
        // the picture has the keys, as the grid has them in organize mode
        FocusView();
        ShowEditBars();
    } else {
        m_editMenu->hide();
        m_editBar->hide();
        m_organizeMenu->show();
        m_organizeBar->show();
        statusBar()->clearMessage();
    }
    // Every status pane starts blank in the new mode.
    for (QLabel* pane : m_panes)
        pane->clear();
    // A pending folder holds for one switch only.
    m_pPendingFolder = nullptr;
    UpdateCommandStates();
}

void CMainFrame::ShowFolderInOrganizer(const QString* folder) {
    // OnSwitchMode toggles the mode, so the folder is used only when this call goes to the
    // organizer.
    m_pPendingFolder = folder;
    OnSwitchMode();
    // Reset here as well, because a refused switch never reaches FinishSwitch; the pointer need
    // only live for this call.
    m_pPendingFolder = nullptr;
}

bool CMainFrame::AddTemplateToOrganizer(const QString& name, int id) {
    // False when there is no organizer. Otherwise the comma operator runs AddTemplateItem and then
    // yields true.
    return m_organizer ? (m_organizer->AddTemplateItem(name, id), true) : false;
}

int CMainFrame::GetOrganizerTemplateCount() const {
    return m_organizer ? m_organizer->GetTemplateCount() : 0;
}

void CMainFrame::OnCopyData(const QString& path) {
    // An empty path opens nothing. Otherwise the application opens it when there is one, else the
    // document does.
    if (path.isEmpty())
        return;
    if (CQuillonEditApp* app = AfxGetApp())
        app->OpenDocumentFile(path);
    else if (m_document)
        m_document->OpenDocumentFile(path);
}

void CMainFrame::TakeBackFocus() {
    // Does nothing while the frame is hidden or while a modal widget or popup still holds input.
    if (!isVisible() || QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return;
    const QWidget* focus = focusWidget();
    if (!focus || !focus->isVisible())
        FocusView();
    // Activates the frame only when no window of the application is active, so another of its
    // windows keeps activation.
    if (!QApplication::activeWindow())
        activateWindow();
}

void CMainFrame::FocusView() {
    // In organize mode the organizer puts the focus on its pane 1, rather than the frame focusing
    // its widget.
    if (!m_bEditMode && m_organizer && m_views->currentWidget() == m_organizer->Widget())
        m_organizer->FocusPane(1);
    else if (QWidget* view = m_views->currentWidget())
        view->setFocus(Qt::OtherFocusReason);
}

void CMainFrame::OnAddToAlbum() {
    if (m_bEditMode && m_document && m_organizer && !m_document->PathName().isEmpty())
        m_organizer->AddFileToAlbum(m_document->PathName());
}

void CMainFrame::OnProperties() {
    if (m_bEditMode && m_document && m_organizer && !m_document->PathName().isEmpty())
        m_organizer->ShowImageProperties(m_document->PathName());
}

bool CMainFrame::HasUnsavedChanges() const {
    return m_document && m_document->IsModified();
}

bool CMainFrame::AskToSaveBeforeSessionEnd() {
    // Returns false, leaving the modified flag as it was, when SaveModified returns false.
    if (!m_document->SaveModified())
        return false;
    // Saved, or given up by the user: the close that ends the session does not ask again.
    m_document->SetModified(false);
    return true;
}

void CMainFrame::closeEvent(QCloseEvent* e) {
    // The template prompt comes before the document's check, even when the close is then refused.
    if (m_organizer)
        m_organizer->PromptSaveTemplate();
    if (m_document && !m_document->CanClose()) {
        e->ignore();
        return;
    }
    // The mode is stored as 0 for edit and 1 for organize.
    WriteSettingDword(setting::MainState, m_bEditMode ? 0 : 1);
    e->accept();
}

void CMainFrame::changeEvent(QEvent* e) {
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) {
        // Nothing shown in the window to take the keys: the view takes them, not whatever comes
        // first in the tab order.
        if (const QWidget* focus = focusWidget(); !focus || !focus->isVisible())
            FocusView();
        raise();
        // The organizer is told of activation only in organize mode.
        if (!m_bEditMode && m_organizer)
            m_organizer->OnAppActivated();
        // the editor's find panel comes back in its two-row form, its options closed
        if (m_bEditMode && m_document && m_document->HasFindPanel())
            m_document->SetFindPanelMode(0);
    }
    QMainWindow::changeEvent(e);
}

void CMainFrame::moveEvent(QMoveEvent* e) {
    QMainWindow::moveEvent(e);
    // In organize mode, each move of the window lets the organizer place its find panel again.
    if (!m_bEditMode && m_organizer)
        m_organizer->PlaceFindPanel();
}

bool CMainFrame::event(QEvent* e) {
    return QMainWindow::event(e);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* e) {
    // A box or dialog the user was in has closed: the window takes the keys back once the window
    // system has settled who is active.
    if (e->type() == QEvent::Hide && watched->isWidgetType() && watched != this) {
        auto* closed = static_cast<QWidget*>(watched);
        // Only top-level modal widgets count; child widgets and modeless windows that hide are
        // ignored.
        if (closed->isWindow() && closed->isModal()) {
            // The window system may already have taken the activation away from it.
            const QWindow* handle = closed->windowHandle();
            if (QApplication::activeWindow() == closed ||
                (handle && QGuiApplication::focusWindow() == handle))
                QTimer::singleShot(0, this, &CMainFrame::TakeBackFocus);
        }
    }
    // The event is never swallowed here; it goes on to the base filter.
    return QMainWindow::eventFilter(watched, e);
}

#include "moc_CMainFrame.cpp"
