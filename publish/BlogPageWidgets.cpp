/*
 * Helpers for the blog wizard's pages: wrapping plain-text labels from the string table, bolding a
 * label's font, and a link filter.
 */
#include "publish/BlogPageWidgets.h"

#include "app/shell/StringTable.h"
#include "app/widgets/CVektLinkCtrl.h"
#include "publish/core/BlogServiceLinks.h"

#include <QLabel>

QLabel* PlainLabel(unsigned id, QWidget* parent) {
    auto* label = new QLabel(LoadString(id), parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

void MakeBold(QLabel* label) {
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
}

void OpenOnlyWebLinks(CVektLinkCtrl* link) {
    QObject::connect(link, &CVektLinkCtrl::notify, link, [link](int code, int& value) {
        // Zeroing value on the before-open notification vetoes the open; other notifications and
        // web links pass untouched.
        if (code == CVektLinkCtrl::NM_BEFORE_OPEN && !BlogServiceLinks::IsWebLink(link->URL().toStdString()))
            value = 0;
    });
}
