#include "core/history/HistoryReader.h"

#include <utility>

HistoryReader::HistoryReader(QString path, QObject *parent)
    : QObject(parent), m_path(std::move(path)), m_onThread(std::make_unique<QObject>())
{
    m_thread.setObjectName(QStringLiteral("history reader"));
    m_onThread->moveToThread(&m_thread);
    m_thread.start();
}

HistoryReader::~HistoryReader()
{
    m_thread.quit();
    m_thread.wait();
}

void HistoryReader::Ask(Read read)
{
    QMetaObject::invokeMethod(
        m_onThread.get(),
        [this, read = std::move(read)] {
            // Opened on the thread, and anew when replaced; an empty path is no history.
            if (m_store.Path().isEmpty() && !m_path.isEmpty()) {
                QString problem;
                m_store.OpenForReading(m_path, problem);
            } else if (!m_path.isEmpty()) {
                m_store.Refresh();
            }
            // Taken by the event loop of this object's thread; dropped with the object.
            if (Answer answer = read(m_store))
                QMetaObject::invokeMethod(this, std::move(answer), Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}
