/*
 * Opens the image named by the first argument and shows it in a centred label inside a scroll area
 * in an 800 x 600 main window, or shows a message when it cannot be read.
 */
#include <QApplication>
#include <QImageReader>
#include <QLabel>
#include <QMainWindow>
#include <QScrollArea>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Plumavista");
    QMainWindow window;
    window.setWindowTitle("Plumavista");
    auto* area = new QScrollArea(&window);
    auto* label = new QLabel(area);
    label->setAlignment(Qt::AlignCenter);
    if (argc > 1) {
        QImageReader reader(QString::fromLocal8Bit(argv[1]));
        // With auto-transform off the pixels show as stored, and any orientation the file records
        // is not applied.
        reader.setAutoTransform(false);
        const QImage image = reader.read();
        if (!image.isNull())
            label->setPixmap(QPixmap::fromImage(image));
        else
            label->setText(QObject::tr("Cannot open %1").arg(QString::fromLocal8Bit(argv[1])));
    }
    area->setWidget(label);
    area->setWidgetResizable(true);
    window.setCentralWidget(area);
    window.resize(800, 600);
    window.show();
    return QApplication::exec();
}
