#pragma once

#include "core/scheduling/MoverPreview.h"
#include "core/settings/TaskSlots.h"

#include <QObject>
#include <QThread>

#include <memory>

// Reads the records of dry runs on a thread of its own, so that the window
// goes on while a large one is read (the launcher keeps up to 4 MiB of
// them). Reads run one after another in the order asked; each one's preview
// is handed back on the thread the reader was made on, in its event loop.
class PreviewReader : public QObject {
    Q_OBJECT
public:
    explicit PreviewReader(QObject *parent = nullptr);
    // Ends the thread once the read that runs is done; previews not yet
    // handed back are dropped.
    ~PreviewReader() override;
    PreviewReader(const PreviewReader &) = delete;
    PreviewReader &operator=(const PreviewReader &) = delete;

    void Read(const TaskRecord &task, const MoverExit &exit);

signals:
    // What the task's dry run found; follows Read, never within it.
    void Ready(const TaskRecord &task, const MoverPreview &preview);

private:
    QThread m_thread;
    std::unique_ptr<QObject> m_onThread; // the reads' queue: an object of the thread
};
