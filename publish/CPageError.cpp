/*
 * Shows a failed publication as a final wizard page. On each activation it reads the shared
 * publish-error state (stage, detail text, kind, code) and turns stage and kind into texts from
 * the string table. It copies those figures into the wizard's result and writes one read-only
 * report. Retry sends the wizard back to the upload page and starts a new run there.
 */
#include "publish/CPageError.h"

#include "app/shell/StringTable.h"
#include "app/widgets/CVektLinkCtrl.h"
#include "app/widgets/FormatText.h"
#include "export/core/PublishErrorState.h"
#include "publish/BlogPageWidgets.h"
#include "publish/CBlogUploadWizard.h"
#include "publish/CPageUpload.h"
#include "publish/PublishFailureTexts.h"
#include "publish/core/BlogProvider.h"
#include "publish/core/BlogServiceLinks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

CPageError::CPageError(CBlogUploadWizard* sheet) : m_sheet(sheet) {
    setObjectName(QString::number(IDD));
    setTitle(LoadString(IDS_BLOG_PAGE_ERROR));
    setFinalPage(true);
    m_pHead = new QLabel(LoadString(IDS_BLOG_ERROR_HEAD), this);
    m_pHead->setObjectName(QString::number(IDC_HEAD));
    m_pReport = new QPlainTextEdit(this);
    m_pReport->setObjectName(QString::number(IDC_REPORT));
    m_pReport->setReadOnly(true);
    m_pRetry = new QPushButton(LoadString(IDS_BLOG_RETRY), this);
    m_pRetry->setObjectName(QString::number(IDC_RETRY));
    m_pStatusLink = new CVektLinkCtrl(this);
    m_pStatusLink->setObjectName(QString::number(IDC_STATUS_LINK));
    auto* note = PlainLabel(IDS_BLOG_PEAK_NOTE, this);

    connect(m_pRetry, &QPushButton::clicked, this, &CPageError::OnRetry);
    OpenOnlyWebLinks(m_pStatusLink);

    auto* row = new QHBoxLayout;
    row->addWidget(m_pStatusLink, 0, Qt::AlignLeft);
    row->addStretch(1);
    row->addWidget(m_pRetry);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pHead);
    // Stretch factor 1 gives the report all spare height; the status link and Retry share the row
    // below it.
    layout->addWidget(m_pReport, 1);
    layout->addLayout(row);
    layout->addWidget(note);
}

QString CPageError::StageText(int stage) {
    // Stages 0 to 7 map to consecutive string ids, so stage 3 loads IDS_BLOG_STAGE_0 + 3; a
    // negative or larger stage gives an empty string.
    return stage >= 0 && stage <= 7 ? LoadString(IDS_BLOG_STAGE_0 + unsigned(stage)) : QString();
}

QString CPageError::ReasonText(int kind) {
    // Kind 1 is shown with kind 2's text. Other kinds from 0 to 16 index from IDS_BLOG_REASON_0,
    // and anything outside that range gives an empty string.
    if (kind == 1)
        kind = 2;
    return kind >= 0 && kind <= 16 ? LoadString(IDS_BLOG_REASON_0 + unsigned(kind)) : QString();
}

void CPageError::initializePage() {
    MakeBold(m_pHead);

    const QString status =
        g_pCurrentBlogProvider ? QString::fromStdString(g_pCurrentBlogProvider->GetStatusUrl()) : QString();
    m_pStatusLink->SetURL(status);
    m_pStatusLink->SetLinkText(LoadString(IDS_BLOG_STATUS_LINK));
    m_pStatusLink->SetToolTipText(LoadString(IDS_BLOG_STATUS_TIP));

    const int stage = GetPublishErrorStep();
    // An unknown stage leaves m_strStage as it was, so the report keeps the text of an earlier
    // activation or stays empty.
    if (const QString text = StageText(stage); !text.isEmpty())
        m_strStage = text;
    m_strDetails = QString::fromStdString(GetPublishErrorText());
    const int kind = GetPublishErrorKind();
    // A service that could not be reached is named with the reason; the kind's text would only guess.
    if (const QString text = BlogUnreachableText(); !text.isEmpty())
        m_strReason = text;
    else if (const QString text = ReasonText(kind); !text.isEmpty())
        m_strReason = text;
    const int code = GetPublishErrorCode();

    // The result gets the kind as read, not the one ReasonText remaps, since the remapping only
    // changes its own parameter.
    BlogUploadResult& result = m_sheet->m_result;
    result.errorStage = stage;
    result.errorKind = kind;
    result.errorCode = code;
    result.errorReason = m_strReason;

    // The report template receives reason, details, code and stage in this order.
    m_strReport = FormatText(LoadString(IDS_BLOG_REPORT),
                             {m_strReason, m_strDetails, QString::number(code), m_strStage});
    m_pReport->setPlainText(m_strReport);
}

void CPageError::OnRetry() {
    // Back to the upload page, which starts a new run with the same account, blog, title and text.
    m_sheet->back();
    // QWizard::back does not call initializePage on the page it returns to, so the run is started
    // explicitly.
    m_sheet->UploadPage()->StartRun();
}

#include "moc_CPageError.cpp"
