#pragma once

#include <QDialog>

class CBrowserView2;
class QCheckBox;

// "Plumavista Organizer Options": whether pictures the organizer meets are added to the photo index.
// The box starts checked when options flag 1 of the view is clear; the caller reads it after IDOK.
class CDlgOvOptions : public QDialog {
    Q_OBJECT
public:
    explicit CDlgOvOptions(CBrowserView2* owner, QWidget* parent = nullptr);

    QCheckBox* AutoAddBox() const { return m_chkAutoAdd; }
    bool AutoAdd() const;

private:
    CBrowserView2* m_pOwner = nullptr;
    QCheckBox* m_chkAutoAdd = nullptr;
};
