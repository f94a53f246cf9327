#pragma once

// The command states the main window shows, and whether they are the ones a fresh decision gives.
// States are read once the window has settled: after a dialog, a mode switch or a hand-over, first
// wait for the keys to arrive where the step sends them (KeysArrived), then compare.

#include "app/shell/CMainFrame.h"
#include "app/shell/CommandIds.h"

#include <QAction>
#include <QApplication>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace pvtest {

// Every command of the window (the recent files aside) as "id text", with "+" when enabled and
// "*" when checked.
inline QStringList ShownCommandStates(const CMainFrame& frame) {
    QStringList states;
    for (const QAction* action : frame.findChildren<QAction*>()) {
        const int id = action->data().toInt();
        if (id <= 0 || (id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + 16))
            continue;
        states << QStringLiteral("%1 %2 %3%4")
                      .arg(id)
                      .arg(action->text(), action->isEnabled() ? QStringLiteral("+") : QString(),
                           action->isCheckable() && action->isChecked() ? QStringLiteral("*") : QString());
    }
    states.sort();
    states.removeDuplicates();
    return states;
}

// What differs between two lists of states: "+" only in after, "-" only in before; "" when none.
inline QString StateDifferences(const QStringList& before, const QStringList& after) {
    QStringList told;
    for (const QString& c : after)
        if (!before.contains(c))
            told << "+" + c;
    for (const QString& c : before)
        if (!after.contains(c))
            told << "-" + c;
    return told.join(QStringLiteral(", "));
}

// What a fresh decision changes in the shown states (StateDifferences). The window is left with
// the fresh states.
inline QString StatesAFreshDecisionChanges(CMainFrame& frame) {
    const QStringList shown = ShownCommandStates(frame);
    frame.UpdateCommandStates();
    return StateDifferences(shown, ShownCommandStates(frame));
}

// The window is active and the keys are on the widget (or a child of it).
inline bool KeysArrived(const CMainFrame& frame, const QWidget* keys) {
    const QWidget* focus = QApplication::focusWidget();
    return QApplication::activeWindow() == &frame && focus && (focus == keys || keys->isAncestorOf(focus));
}

} // namespace pvtest
