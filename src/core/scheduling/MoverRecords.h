#pragma once

#include "core/scheduling/MoverLauncher.h"
#include "move-tool/MoverRecordForms.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QSet>

#include <functional>
#include <optional>

// Hands each of the mover's records in output (see docs/mover-records.md),
// its kind and fields, to take, in order. False when the output does not
// hold records to its end: then those before the first it could not read
// were handed on.
bool ReadMoverRecords(const QByteArray &output,
                      const std::function<void(MoverRecordKind kind, const QByteArrayList &fields)> &take);

// The names that a run with records on its output gave files in its target
// folder; none when its records were not had to their end (more than the
// launcher keeps, or cut short).
std::optional<QSet<QByteArray>> PublishedNames(const MoverExit &exit);
// How many files such a run moved, from its last record; none when it was cut short.
std::optional<int> RecordedMovedCount(const QByteArray &output);
// The same from the last bytes of records whose beginning was dropped: the
// last record whole, when it is the run's end.
std::optional<int> RecordedMovedCountAtEnd(const QByteArray &outputEnd);
