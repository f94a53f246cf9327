#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;
class QRadioButton;

// The first-run question: classic or balloon interface, and whether to look for new versions.
class CDlgInstaller : public QDialog {
    Q_OBJECT
public:
    explicit CDlgInstaller(QWidget* parent = nullptr);

    bool m_bBalloons = false;
    bool m_bCheckVersion = true;

    void accept() override;

    QRadioButton* Classic() const { return m_classic; }
    QRadioButton* Balloons() const { return m_balloons; }
    QCheckBox* CheckVersion() const { return m_check; }

private:
    QRadioButton* m_classic = nullptr;
    QRadioButton* m_balloons = nullptr;
    QCheckBox* m_check = nullptr;
};
