#pragma once

#include "app/shell/OrganizerHooks.h"

#include <QWidget>

// The organizer view. For now an empty page that the main frame shows in organize mode.
class CBrowserView2 : public QWidget, public IOrganizerView {
    Q_OBJECT
public:
    explicit CBrowserView2(QWidget* parent = nullptr);

    QWidget* Widget() override { return this; }
    void SetSkipRefreshOnEnter(bool skip) override { m_bSkipRefreshOnEnter = skip; }
    void SetFileToSelect(const QString& path) override { m_strFileToSelect = path; }
    void RefreshOnEnter() override;
    int ViewMode() const override { return m_nViewMode; }

    bool m_bSkipRefreshOnEnter = false;
    QString m_strFileToSelect;
    int m_nViewMode = 0;
};

// Makes the organizer the program's organizer view (called by main()).
void InstallOrganizerView();
