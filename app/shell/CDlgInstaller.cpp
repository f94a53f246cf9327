/*
 * First-run dialog asking for the classic or balloon interface and whether to check for new
 * versions. Clicking either sample picture clicks its radio button. Each radio click writes
 * m_bBalloons at once, so the choice holds however the dialog closes. m_bCheckVersion is read back
 * from the check box only when OK accepts.
 */
#include "app/shell/CDlgInstaller.h"

#include "app/shell/AppResources.h"
#include "app/shell/StringTable.h"
#include "app/widgets/CSampleButton2.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

CDlgInstaller::CDlgInstaller(QWidget* parent) : QDialog(parent) {
    InitAppResources();
    setWindowTitle(LoadString(IDS_INSTALLER_TITLE));
    auto* text = new QLabel(LoadString(IDS_INSTALLER_TEXT), this);
    text->setWordWrap(true);
    auto* classicPicture = new CSampleButton2(this);
    classicPicture->m_nBitmapId = 372;
    classicPicture->setFixedSize(204, 164);
    auto* balloonPicture = new CSampleButton2(this);
    balloonPicture->m_nBitmapId = 371;
    balloonPicture->setFixedSize(204, 164);
    m_classic = new QRadioButton(LoadString(IDS_INSTALLER_CLASSIC), this);
    m_balloons = new QRadioButton(LoadString(IDS_INSTALLER_BALLOONS), this);
    // Classic starts checked, matching m_bBalloons's default of false.
    m_classic->setChecked(true);
    m_check = new QCheckBox(LoadString(IDS_INSTALLER_CHECK_VERSION), this);
    // The box starts from m_bCheckVersion's default, which is true.
    m_check->setChecked(m_bCheckVersion);

    // A click on a choice counts at once, so closing with Esc keeps the choice last clicked.
    connect(m_classic, &QRadioButton::clicked, this, [this] { m_bBalloons = false; });
    connect(m_balloons, &QRadioButton::clicked, this, [this] { m_bBalloons = true; });
    connect(classicPicture, &CSampleButton2::clicked, m_classic, &QRadioButton::click);
    connect(balloonPicture, &CSampleButton2::clicked, m_balloons, &QRadioButton::click);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QGridLayout(this);
    // The text and the check box span both columns, and each sample picture sits above its radio
    // button.
    layout->addWidget(text, 0, 0, 1, 2);
    layout->addWidget(classicPicture, 1, 0);
    layout->addWidget(balloonPicture, 1, 1);
    layout->addWidget(m_classic, 2, 0);
    layout->addWidget(m_balloons, 2, 1);
    layout->addWidget(m_check, 3, 0, 1, 2);
    layout->addWidget(buttons, 4, 0, 1, 2);
}

void CDlgInstaller::accept() {
    // Only OK copies the box back. Closing any other way leaves m_bCheckVersion as it was before
    // the dialog opened.
    m_bCheckVersion = m_check->isChecked();
    QDialog::accept();
}

#include "moc_CDlgInstaller.cpp"
