#include "app/widgets/TemplateTreeItems.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <functional>
#include <set>

QIcon TreeItemIcon(int normal, int selected) {
    QIcon icon;
    icon.addPixmap(QPixmap(QStringLiteral(":/bitmaps/%1.png").arg(normal)), QIcon::Normal);
    icon.addPixmap(QPixmap(QStringLiteral(":/bitmaps/%1.png").arg(selected)), QIcon::Selected);
    return icon;
}

QIcon TemplateIcon() {
    static const QIcon icon = TreeItemIcon(401, 400);
    return icon;
}

int ItemIdOf(const QTreeWidgetItem* item) {
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

int TemplateIdOf(const QTreeWidgetItem* item) {
    return ItemIdOf(item);
}

QTreeWidgetItem* NewTemplateItem(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& name, int id) {
    return NewIdItem(tree, parent, name, id, TemplateIcon());
}

QTreeWidgetItem* NewIdItem(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& name, int id, const QIcon& icon) {
    auto* item = new QTreeWidgetItem(QStringList{name});
    item->setIcon(0, icon);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    if (id != 0)
        item->setData(0, Qt::UserRole, id);
    if (parent)
        parent->addChild(item);
    else
        tree->addTopLevelItem(item);
    return item;
}

void FillTemplateTree(QTreeWidget* tree, const std::vector<TemplateRecord>& records) {
    // each record is placed once, so a parent loop in the table cannot recurse for ever
    std::set<int> placed;
    std::function<void(int, QTreeWidgetItem*)> fill = [&](int parentId, QTreeWidgetItem* parentItem) {
        for (const TemplateRecord& rec : records) {
            if (rec.Parent != parentId || (rec.Flags & 2) || rec.ROWID < 1 || !placed.insert(rec.ROWID).second)
                continue;
            QTreeWidgetItem* item = NewTemplateItem(tree, parentItem, QString::fromStdString(rec.Name), rec.ROWID);
            fill(rec.ROWID, item);
            item->setExpanded(true);
        }
    };
    fill(0, nullptr);
}

QTreeWidgetItem* FindTemplateItem(const QTreeWidget* tree, int id) {
    if (id <= 0)
        return nullptr;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it)
        if (TemplateIdOf(*it) == id)
            return *it;
    return nullptr;
}

QString CutToChars(const QString& text, int max) {
    const QList<uint> points = text.toUcs4();
    if (points.size() <= max)
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), max);
}
