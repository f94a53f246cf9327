#pragma once

// What a label, message box or tooltip shows for its text, as the user sees it: plain text shows
// as it is; markup is laid out, and then a link, a picture or a heading in it is "live".

#include <QApplication>
#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>
#include <QWidget>

namespace pvtest {

struct ShownText {
    QString text;
    bool live = false; // the text became a link, a picture or a heading
};

inline ShownText RenderedAs(const QString& text, Qt::TextFormat format) {
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text)))
        return {text, false};
    QTextDocument document;
    document.setHtml(text);
    ShownText shown;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() > 0)
            shown.live = true;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isAnchor() || f.isImageFormat())
                shown.live = true;
        }
    }
    // Laid-out text keeps its spaces and breaks as these characters.
    shown.text =
        document.toPlainText().replace(QChar::Nbsp, QLatin1Char(' ')).replace(QChar::LineSeparator, '\n');
    return shown;
}

inline ShownText LabelShows(const QLabel* label) {
    return RenderedAs(label->text(), label->textFormat());
}

inline ShownText ToolTipShows(const QString& tip) {
    return RenderedAs(tip, Qt::AutoText);
}

// The tooltip on screen now; null when none shows.
inline QLabel* VisibleToolTip() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            return qobject_cast<QLabel*>(w);
    return nullptr;
}

// Every label of a window: what they show together, live when one of them is.
inline ShownText LabelsShow(const QWidget* window) {
    ShownText all;
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        const ShownText one = LabelShows(label);
        all.text += one.text + QLatin1Char('\n');
        all.live = all.live || one.live;
    }
    return all;
}

} // namespace pvtest
