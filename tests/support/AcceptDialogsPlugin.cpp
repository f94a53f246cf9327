// A Qt generic plugin for tests that run an installed program as a process of its own, where no test
// code can reach its windows. Loaded with QT_PLUGIN_PATH naming the folder above "generic/" and
// QT_QPA_GENERIC_PLUGINS=pvacceptdialogs:<object name>[,<object name>...], it presses OK ("1") on each
// modal dialog of those names, and the default button of every message box, as a user taking what the
// dialog proposes would.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QGenericPlugin>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

class DialogAcceptor : public QObject {
public:
    explicit DialogAcceptor(QStringList names) : m_names(std::move(names)) {
        connect(&m_timer, &QTimer::timeout, this, &DialogAcceptor::Poll);
        m_timer.start(50);
    }

private:
    void Poll() {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog == m_last)
            return;
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            m_last = dialog;
            if (QAbstractButton* button = box->defaultButton())
                button->click();
            else
                box->accept();
        } else if (m_names.contains(dialog->objectName())) {
            m_last = dialog;
            if (auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("1")))
                ok->click();
            else
                dialog->accept();
        }
    }

    QStringList m_names;
    QTimer m_timer;
    QPointer<QDialog> m_last;
};

} // namespace

class AcceptDialogsPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "AcceptDialogsPlugin.json")
public:
    QObject* create(const QString& key, const QString& specification) override {
        if (key.compare(QLatin1String("pvacceptdialogs"), Qt::CaseInsensitive) != 0)
            return nullptr;
        return new DialogAcceptor(specification.split(QLatin1Char(','), Qt::SkipEmptyParts));
    }
};

#include "AcceptDialogsPlugin.moc"
