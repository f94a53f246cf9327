#pragma once

#include <QDialog>
#include <QPixmap>
#include <QString>

#include <string>

class CVektLinkCtrl;
class QLabel;

// The about box: a picture, the program's version and a link to the product's web site.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    QString m_strVersion;
    QPixmap m_picture;

    CVektLinkCtrl* Link() const { return m_link; }
    QLabel* VersionLabel() const { return m_version; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    CVektLinkCtrl* m_link = nullptr;
    QLabel* m_version = nullptr;
};

// "Plumavista, Version a.b.c.d" for the running program; empty when its version is not known.
QString AboutVersionLine(const std::string& version);
