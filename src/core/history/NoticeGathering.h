#pragma once

#include "core/history/HistoryStore.h"
#include "core/scheduling/TaskWatch.h"

#include <QList>
#include <QString>

#include <optional>

// What a notice is about: the task's slot and history task (0 for none, as
// for the history's own trouble) and the problem it told of first.
struct NoticeSubject {
    int Slot = 0;
    qint64 Task = 0;
    UserProblem Problem;
};

// A notice as it is shown, and what it is about: one subject, or each of
// the notices it gathers.
struct ShownNotice {
    QString Title, Text;
    QList<NoticeSubject> Subjects;
};

// Gathers the notices that come close together, as the tasks of one run
// bring theirs, into one: where each shown notice replaces the one before
// (a tray's balloon), one notice names them all. The notices are due once
// none came for a quiet while, or a longest wait after the first.
class NoticeGathering {
public:
    using Clock = TaskWatch::Clock; // steady milliseconds
    static constexpr qint64 QuietMilliseconds = 2000;
    static constexpr qint64 LongestWaitMilliseconds = 10000;

    void SetClock(Clock clock) { m_clock = std::move(clock); }
    void Add(const ShownNotice &notice);
    // How long until the notices gathered are due; none when none are.
    std::optional<qint64> TimeLeft() const;
    // The notices gathered, as one in the language, once they are due.
    std::optional<ShownNotice> TakeDue(const QString &language);

private:
    Clock m_clock = TaskWatch::SteadyMilliseconds;
    QList<ShownNotice> m_notices;
    qint64 m_first = 0, m_last = 0;
};

// The notices as one, in the language: one notice as it is; several under a
// title that counts their tasks, the text's first line naming each task,
// then each notice's text.
ShownNotice Gathered(const QList<ShownNotice> &notices, const QString &language);
