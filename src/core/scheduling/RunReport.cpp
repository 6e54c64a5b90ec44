/*
 * Turns the result of one mover run into log lines: a headline with the task and its outcome, then
 * the problems and a note on dropped bytes. The outcome depends on whether the mover started,
 * whether it crashed, its exit status and its output, which is either text or records ended by
 * NUL. Escaping comes last, over whole lines, so that paths and mover output both pass through it.
 */
#include "core/scheduling/RunReport.h"

#include "core/scheduling/MoverRecords.h"
#include "move-tool/MoverStatus.h"

namespace {

QString TaskLabel(const TaskRecord &task)
{
    return QStringLiteral("Task %1").arg(task.Slot);
}

// The mover's last line of standard output sums up what it moved; a run
// asked for records on it writes them in place of its lines, the count last.
QString Summary(const MoverExit &exit)
{
    // A closing NUL tells records from text, so the test needs the very last bytes: OutputEnd when
    // it is filled, else Output.
    const QByteArray &outputEnd = exit.OutputEnd.isEmpty() ? exit.Output : exit.OutputEnd;
    if (!outputEnd.endsWith('\0'))
        return QString::fromUtf8(LastOutputLine(exit));
    const std::optional<int> moved = exit.OutputEnd.isEmpty() ? RecordedMovedCount(exit.Output)
                                                              : RecordedMovedCountAtEnd(exit.OutputEnd);
    // Without a count the summary is empty, and Outcome falls back to "the mover ended".
    return moved ? QStringLiteral("%1 file(s) moved.").arg(*moved) : QString();
}

QString Outcome(const RunResult &result)
{
    switch (result.Kind) {
    case RunResult::Outcome::NotStarted:
        return QStringLiteral("the mover could not be started: ") + result.Problem;
    case RunResult::Outcome::StillRunning:
        return QStringLiteral("not started again, its mover from an earlier run still runs");
    case RunResult::Outcome::Ended:
        break;
    }
    if (result.Exit.Crashed)
        return QStringLiteral("the mover was stopped before it ended");
    const QString summary = Summary(result.Exit);
    const QString text = summary.isEmpty() ? QStringLiteral("the mover ended") : summary;
    return result.Exit.ExitCode == MoverAllMoved ? text
                                                 : text + QStringLiteral(" (exit status %1)").arg(result.Exit.ExitCode);
}

} // namespace

QString EscapeControlCharacters(QStringView text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        // The short escapes come before the range test, which would also match them. Width 2 pads
        // with a zero: 0x07 becomes \x07 and 0x1b becomes \x1b.
        if (c == u'\n')
            escaped += QStringLiteral("\\n");
        else if (c == u'\r')
            escaped += QStringLiteral("\\r");
        else if (c == u'\t')
            escaped += QStringLiteral("\\t");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f || (c.unicode() >= 0x80 && c.unicode() < 0xa0))
            escaped += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            escaped += c;
    }
    return escaped;
}

QStringList RunReportLines(const RunResult &result)
{
    const TaskRecord &task = result.Task;
    QStringList lines{TaskLabel(task) + QStringLiteral(" (%1 from %2 to %3): ").arg(task.FileType, task.From, task.To) +
                      Outcome(result)};
    // Split before the escaping below, which would turn the line ends into \n escapes and leave
    // all problems on one line.
    for (const QString &problem : QString::fromUtf8(result.Exit.Errors).split(u'\n', Qt::SkipEmptyParts))
        lines.append(TaskLabel(task) + QStringLiteral(": ") + problem);
    if (result.Exit.DiscardedBytes > 0)
        lines.append(TaskLabel(task) +
                     QStringLiteral(": %1 more bytes of the mover's report were left out").arg(result.Exit.DiscardedBytes));
    for (QString &line : lines)
        line = EscapeControlCharacters(line);
    return lines;
}
