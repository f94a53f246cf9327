/*
 * Final page of a cancelled upload: a plain-text heading with no next page. The heading is made
 * bold each time the page is shown.
 */
#include "publish/CPageCanceled.h"

#include "app/shell/StringTable.h"
#include "publish/BlogPageWidgets.h"

#include <QLabel>
#include <QVBoxLayout>

CPageCanceled::CPageCanceled() {
    setObjectName(QString::number(IDD));
    setTitle(LoadString(IDS_BLOG_PAGE_CANCELED));
    setFinalPage(true);
    m_pHead = new QLabel(LoadString(IDS_BLOG_CANCELED_HEAD), this);
    m_pHead->setObjectName(QString::number(IDC_HEAD));
    m_pHead->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pHead);
    layout->addStretch(1);
}

void CPageCanceled::initializePage() {
    MakeBold(m_pHead);
}

#include "moc_CPageCanceled.cpp"
