/*
 * Loads one presentation picture on a worker thread and hands it to the UI thread as a posted
 * PictureEvent. Run decodes the file, scales it into the rectangle PresentationRect gives for the
 * client size and posts the result tagged with the step it was started for.
 */
#include "organizer/CPresentationLoader.h"

#include "organizer/FolderEntries.h"
#include "organizer/ThumbGeometry.h"

#include "platform/Image.h"

#include <QCoreApplication>

CPresentationLoader::PictureEvent::PictureEvent(uint64_t step, QImage picture)
    : QEvent(Type()), m_step(step), m_picture(std::move(picture)) {}

QEvent::Type CPresentationLoader::PictureEvent::Type() {
    // The event type is registered once, on first use; the static local makes that initialisation
    // thread-safe.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

CPresentationLoader::CPresentationLoader(QObject* receiver, std::string path, QSize client, uint64_t step)
    : m_receiver(receiver), m_path(std::move(path)), m_client(client), m_step(step) {}

CPresentationLoader::~CPresentationLoader() {
    // Kill runs before the members are destroyed, since Run reads them.
    Kill();
}

int CPresentationLoader::Run() {
    platform::Image picture;
    if (IsRegularFile(m_path)) {
        // a JPEG is decoded reduced to what the client can show; other formats whole
        if (!picture.LoadJpeg(m_path, {m_client.width(), m_client.height(), 1}))
            picture.Load(m_path);
    }
    QImage shown;
    if (!picture.IsNull() && picture.Height() > 0) {
        const QRect target = PresentationRect(picture.SourceSize(), m_client);
        // An empty target leaves shown null, so the receiver still gets an event, with a null
        // picture.
        if (!target.isEmpty())
            shown = picture.Scaled(target.size()).Pixels();
    }
    // After a stop request nothing is posted, so a cancelled load sends no event.
    if (!IsStopRequested())
        QCoreApplication::postEvent(m_receiver, new PictureEvent(m_step, std::move(shown)));
    return 0;
}
