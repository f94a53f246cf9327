#pragma once

#include "annotation/STDThread.h"

#include <QEvent>
#include <QImage>
#include <QSize>

#include <cstdint>
#include <string>

class QObject;

// Decodes one presentation picture off the user-interface thread, scaled to where it is shown in
// the client, and posts it to the receiver. One object per picture; the receiver stops and joins it
// before it goes away.
class CPresentationLoader : public STDThread {
public:
    CPresentationLoader(QObject* receiver, std::string path, QSize client, uint64_t step);
    ~CPresentationLoader() override;
    int Run() override;

    // The picture of one presentation step; a null picture when the file did not load.
    class PictureEvent : public QEvent {
    public:
        PictureEvent(uint64_t step, QImage picture);
        static QEvent::Type Type();
        uint64_t Step() const { return m_step; }
        const QImage& Picture() const { return m_picture; }

    private:
        uint64_t m_step;
        QImage m_picture;
    };

private:
    QObject* m_receiver;
    std::string m_path;
    QSize m_client;
    uint64_t m_step;
};
