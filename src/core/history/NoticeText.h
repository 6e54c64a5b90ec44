#pragma once

#include "core/history/HistoryStore.h"
#include "core/history/HistoryWorker.h"

#include <QString>

// The body of a notice of new problems of the task in this slot, in the
// language: what happened to which task, one sentence per kind of problem
// (a run that moved nothing, name clashes, files not moved, moves the
// history could not take), each with what the user can do. Counts take the
// language's singular or plural; technical details are left to Activity.
QString NoticeText(int slot, const QList<UserProblem> &problems, const QString &language);

// The body of a notice that the task in this slot, watching this folder,
// polls because no folder watches are left, in the language: what it means
// and where the command that raises the limit is.
QString NoWatchesLeftText(int slot, const QString &folder, const QString &language);

// The body of a notice of a trouble of the history itself, in the language:
// what it means for the user and what to do, without the system's words.
QString HistoryTroubleText(HistoryTrouble trouble, const QString &language);
// A task whose mover, this process, has done nothing for two minutes.
QString StuckRunText(int slot, qint64 processId, const QString &language);

// That this many tasks need the user, with %1 for their slots, in the language.
QString TasksNeedYouForm(qsizetype count, const QString &language);
// What separates the names, or the slots, of a list in a notice, in the language.
QString NoticeListSeparator(const QString &language);
