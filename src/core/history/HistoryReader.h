#pragma once

#include "core/history/HistoryStore.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>

// The program's slow reads of the history, on a thread of their own with a
// connection of their own, so that the window goes on while a query runs
// (grouping a full history takes seconds). Reads run one after another in
// the order asked; each hands back what to do with its answer, which runs
// on the thread the reader was made on, in its event loop. The history is
// opened anew when the file at its path was replaced.
class HistoryReader : public QObject {
    Q_OBJECT
public:
    // What to do with a read's answer, on the reader's owner's thread; none
    // where the read found it had nothing to answer.
    using Answer = std::function<void()>;
    using Read = std::function<Answer(const HistoryStore &store)>;

    explicit HistoryReader(QString path, QObject *parent = nullptr);
    // Ends the thread once the read that runs is done; reads not run and
    // answers not yet taken are dropped.
    ~HistoryReader() override;
    HistoryReader(const HistoryReader &) = delete;
    HistoryReader &operator=(const HistoryReader &) = delete;

    void Ask(Read read);

private:
    const QString m_path;
    HistoryStore m_store; // used on the thread only, while it runs
    QThread m_thread;
    std::unique_ptr<QObject> m_onThread; // the reads' queue: an object of the thread
};
