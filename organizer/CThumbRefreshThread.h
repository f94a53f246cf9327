#pragma once

#include "annotation/STDThread.h"
#include "organizer/FinishedThumbnail.h"

#include <QEvent>

#include <cstdint>
#include <string>

class QObject;

// Makes one item's thumbnail again from its JPEG (the picture changed on disk) off the
// user-interface thread and posts it to the grid. The grid stops and joins it before it goes.
class CThumbRefreshThread : public STDThread {
public:
    CThumbRefreshThread(QObject* receiver, int index, std::string path, int size, uint64_t generation);
    ~CThumbRefreshThread() override;
    int Run() override;

    class DoneEvent : public QEvent {
    public:
        DoneEvent(int index, uint64_t generation, FinishedThumbnail thumb);
        static QEvent::Type Type();
        int index;
        uint64_t generation;
        FinishedThumbnail thumb;
    };

private:
    QObject* m_receiver;
    int m_index;
    std::string m_path;
    int m_size;
    uint64_t m_generation;
};
