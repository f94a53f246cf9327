#pragma once

#include "index/IndexRecords.h"

#include <QIcon>
#include <QString>

#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

// What the organizer's templates tree and the template picker share: items carry their template id
// as item data (Qt::UserRole of column 0) and the template icons; names are stored cut to 127
// characters, notes to 126.

constexpr int kTemplateNameMaxChars = 127;
constexpr int kTemplateNoteMaxChars = 126;

// An icon of bitmap normal, showing bitmap selected while its item is selected.
QIcon TreeItemIcon(int normal, int selected);
// A new editable item with icon carrying id (none for 0) under parent (the top level of tree for
// null), last among its siblings; and the id an item carries, 0 for none.
QTreeWidgetItem* NewIdItem(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& name, int id, const QIcon& icon);
int ItemIdOf(const QTreeWidgetItem* item);
// Icons 401 (normal) and 400 (selected).
QIcon TemplateIcon();
// The template id an item carries; 0 for none.
int TemplateIdOf(const QTreeWidgetItem* item);
// A new editable template item under parent (the top level of tree for null), last among its siblings.
QTreeWidgetItem* NewTemplateItem(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& name, int id);
// Fills tree with the templates reachable from the top level, children in table order, each expanded;
// "Default" (flags 2) and what hangs below it are never listed.
void FillTemplateTree(QTreeWidget* tree, const std::vector<TemplateRecord>& records);
// Depth-first search for the item carrying id; null for ids of 0 or below.
QTreeWidgetItem* FindTemplateItem(const QTreeWidget* tree, int id);
// The first max characters of text (never half a character).
QString CutToChars(const QString& text, int max);
