#pragma once

#include "organizer/CShellPidl.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QMenu;
class QWidget;

// The verbs a folder of the tree offers (Copy, Paste, Delete, Properties), each with a help text the
// status bar shows while the pointer rests on it. QueryMenu puts them into a menu as actions whose
// ids follow on from a first id; the help texts hold the words the tree finds the verbs by ("Copies",
// "Inserts", "Removes", "properties"). What a verb does is the runner's business.
//
// UI thread only.
class CShellContextMenu : public QObject {
    Q_OBJECT
public:
    enum Verb { kCopy, kPaste, kDelete, kProperties, kVerbCount };
    // Flag of QueryMenu: the menu's default action stays the default.
    enum { kNoDefault = 0x1 };

    using Runner = std::function<bool(Verb verb, const CShellPidl& item)>;

    explicit CShellContextMenu(QObject* parent = nullptr);

    void SetRunner(Runner runner) { m_runner = std::move(runner); }
    // Holds item's verbs in place of the previous item's; false for "Computer", which has none.
    bool Attach(const CShellPidl& item);
    const CShellPidl& Item() const { return m_item; }

    // Inserts the verbs into menu before the action at index (at the end when past it), with ids
    // from first on. False without an attached item or when the range is too small; the range is
    // then 0, 0. After success the last id is the last one used.
    bool QueryMenu(QMenu* menu, int index, unsigned first, unsigned last, unsigned flags);
    unsigned FirstId() const { return m_first; }
    unsigned LastId() const { return m_last; }

    // The help text of the verb with the given id; false for an id outside the range.
    bool GetHelpText(unsigned id, QString& text) const;
    // Runs the verb with the given id on the attached item; false outside the range or on failure.
    bool InvokeCommand(unsigned id);

    // The window the verbs' dialogs belong to and whose main window's status bar shows the help
    // texts; forgotten when it is destroyed.
    void SetOwnerWindow(QWidget* owner);
    QWidget* OwnerWindow() const;
    // Shows the help text of the action under the pointer in the owner's status bar, and clears it
    // when the menu closes (a popup menu's own status tips stop at the popup).
    void ForwardStatusTips(QMenu* menu);

    static QString HelpText(Verb verb);
    static QString MenuText(Verb verb);

private:
    CShellPidl m_item;
    bool m_attached = false;
    unsigned m_first = 0;
    unsigned m_last = 0;
    QPointer<QWidget> m_owner;
    Runner m_runner;
};
