/*
 * Adds the tree's four folder verbs to a QMenu and maps the ids they were given back to verbs.
 * Attach picks the item, QueryMenu inserts actions with ids first to first+3 and records that
 * range, and GetHelpText and InvokeCommand translate an id in the range to a verb; the runner
 * carries the verb out.
 */
#include "organizer/CShellContextMenu.h"

#include "app/shell/StringTable.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStatusTipEvent>
#include <QWidget>

CShellContextMenu::CShellContextMenu(QObject* parent) : QObject(parent) {}

bool CShellContextMenu::Attach(const CShellPidl& item) {
    m_item = item;
    m_attached = !item.IsNull();
    // A new item drops the previous range, so ids from an older menu are no longer accepted.
    m_first = m_last = 0;
    return m_attached;
}

QString CShellContextMenu::HelpText(Verb verb) {
    static const unsigned ids[kVerbCount] = {IDS_TREE_HELP_COPY, IDS_TREE_HELP_PASTE, IDS_TREE_HELP_DELETE,
                                             IDS_TREE_HELP_PROPERTIES};
    return LoadString(ids[verb]);
}

QString CShellContextMenu::MenuText(Verb verb) {
    static const unsigned ids[kVerbCount] = {IDS_TREE_MENU_COPY, IDS_TREE_MENU_PASTE, IDS_TREE_MENU_DELETE,
                                             IDS_TREE_MENU_PROPERTIES};
    return LoadString(ids[verb]);
}

bool CShellContextMenu::QueryMenu(QMenu* menu, int index, unsigned first, unsigned last, unsigned flags) {
    m_first = m_last = 0;
    // All four verbs need their own id: first 100 with last 103 fits, with last 102 it fails.
    if (!m_attached || menu == nullptr || last < first || last - first + 1 < kVerbCount)
        return false;
    QAction* keptDefault = menu->defaultAction();
    const QList<QAction*> existing = menu->actions();
    // A null before makes insertAction append, which covers an index past the end.
    QAction* before = index >= 0 && index < existing.size() ? existing[index] : nullptr;
    for (int verb = 0; verb < kVerbCount; ++verb) {
        auto* action = new QAction(MenuText(Verb(verb)), menu);
        // The action's data holds its id, the number GetHelpText and InvokeCommand take.
        action->setData(first + unsigned(verb));
        action->setStatusTip(HelpText(Verb(verb)));
        menu->insertAction(before, action);
    }
    ForwardStatusTips(menu);
    if (flags & kNoDefault)
        menu->setDefaultAction(keptDefault);
    m_first = first;
    m_last = first + kVerbCount - 1;
    return true;
}

bool CShellContextMenu::GetHelpText(unsigned id, QString& text) const {
    // m_first of 0 marks that no range is recorded; id - m_first then gives the verb, e.g. 102 -
    // 100 = kDelete.
    if (m_first == 0 || id < m_first || id > m_last)
        return false;
    text = HelpText(Verb(id - m_first));
    return true;
}

bool CShellContextMenu::InvokeCommand(unsigned id) {
    if (m_first == 0 || id < m_first || id > m_last || !m_runner)
        return false;
    return m_runner(Verb(id - m_first), m_item);
}

void CShellContextMenu::SetOwnerWindow(QWidget* owner) {
    m_owner = owner;
}

QWidget* CShellContextMenu::OwnerWindow() const {
    return m_owner;
}

void CShellContextMenu::ForwardStatusTips(QMenu* menu) {
    static const char kForwarded[] = "pvStatusTipsForwarded";
    // The property marks a menu already wired, so querying the same menu again does not connect
    // the handlers twice.
    if (menu->property(kForwarded).toBool())
        return;
    menu->setProperty(kForwarded, true);
    auto show = [this](const QString& text) {
        // m_owner is a QPointer, so a destroyed owner reads as null and the tip is dropped.
        if (m_owner) {
            QStatusTipEvent tip(text);
            QApplication::sendEvent(m_owner, &tip);
        }
    };
    connect(menu, &QMenu::hovered, this, [show](QAction* action) { show(action->statusTip()); });
    // Closing the menu sends an empty tip, clearing the status bar text.
    connect(menu, &QMenu::aboutToHide, this, [show] { show(QString()); });
}

#include "moc_CShellContextMenu.cpp"
