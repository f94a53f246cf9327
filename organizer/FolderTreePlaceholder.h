#pragma once

#include <QLabel>

// Holds the folders tab of the left pane until the folder tree widget is built; the left pane makes
// it in one line (CTreeShellCustom's constructor), where the folder tree takes its place.
class FolderTreePlaceholder : public QLabel {
    Q_OBJECT
public:
    explicit FolderTreePlaceholder(QWidget* parent = nullptr);
};
