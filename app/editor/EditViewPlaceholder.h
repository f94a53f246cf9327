#pragma once

#include "app/document/DocumentHooks.h"

#include <QScrollArea>

class QLabel;

// Stands in for the document and the editor view until they exist: shows the opened picture.
class EditViewPlaceholder : public QScrollArea, public IDocumentHost {
    Q_OBJECT
public:
    explicit EditViewPlaceholder(QWidget* parent = nullptr);

    QWidget* View() override { return this; }
    bool OpenDocumentFile(const QString& path) override;
    QString PathName() const override { return m_path; }
    void CloseImage() override;
    QString Title() const override;

private:
    QLabel* m_label = nullptr;
    QString m_path;
};
