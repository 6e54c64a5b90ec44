#pragma once

#include "core/settings/TaskSlots.h"

#include <QList>
#include <QString>

#include <functional>

// Whether one file name can match both patterns. Errs towards yes: '?' is
// taken to match any one character or none, a trailing ".*" any ending.
bool PatternsShareName(const QString &first, const QString &second);

// The tasks that pass files round a ring of folders: each one's target is
// the next one's source, and a name can match the patterns on the way, so
// what one task moves on the others bring back. Folders are compared as the
// system names them (device and inode, on Windows volume and file index), so
// that another spelling or a link is the same folder. Only switched-on tasks
// take part, and a ring counts only when one of its tasks watches: the
// countdown alone moves files round it once a cycle, as it always did.
class TaskRings {
public:
    // The name of a folder, the same however it is reached.
    using Identity = std::function<QString(const QString &folder)>;
    // The system's name of the folder; where it cannot be examined, its cleaned full path.
    static QString SystemIdentity(const QString &folder);

    explicit TaskRings(const QList<TaskRecord> &tasks = {}, const Identity &identity = SystemIdentity);

    bool InRing(int slot) const;
    // The slots of the tasks of this task's ring whose source is its target.
    QList<int> FedBy(int slot) const;
    // Another task of this task's ring, the first by slot; 0 when it is in none.
    int Partner(int slot) const;

private:
    qsizetype IndexOf(int slot) const;
    bool SameRing(qsizetype first, qsizetype second) const;

    QList<int> m_slots;
    // m_leadsTo[i][j]: files task i moves can reach task j's source; m_feeds: in one step.
    QList<QList<bool>> m_leadsTo, m_feeds;
    QList<bool> m_inRing;
};
