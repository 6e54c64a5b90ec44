/*
 * Moves the reading of a dry run's records to a worker thread and posts the resulting preview back
 * through the event loop of the reader's own thread.
 */
#include "core/scheduling/PreviewReader.h"

PreviewReader::PreviewReader(QObject *parent) : QObject(parent), m_onThread(std::make_unique<QObject>())
{
    m_thread.setObjectName(QStringLiteral("preview reader"));
    m_onThread->moveToThread(&m_thread);
    m_thread.start();
}

PreviewReader::~PreviewReader()
{
    // Waiting keeps the captured this valid until the read that runs has posted its preview.
    m_thread.quit();
    m_thread.wait();
}

void PreviewReader::Read(const TaskRecord &task, const MoverExit &exit)
{
    QMetaObject::invokeMethod(
        m_onThread.get(),
        [this, task, exit] {
            // Taken by the event loop of this object's thread; dropped with the object.
            QMetaObject::invokeMethod(
                this, [this, task, preview = ReadMoverPreview(exit)] { emit Ready(task, preview); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}
