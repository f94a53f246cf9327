#include "organizer/CBrowserView2.h"

CBrowserView2::CBrowserView2(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CBrowserView2"));
}

void CBrowserView2::RefreshOnEnter() {
    if (m_bSkipRefreshOnEnter) {
        m_bSkipRefreshOnEnter = false;
        return;
    }
    m_strFileToSelect.clear();
}

void InstallOrganizerView() {
    SetOrganizerViewFactory([](QWidget* parent) -> IOrganizerView* { return new CBrowserView2(parent); });
}
