#include "core/scheduling/MoverRecords.h"

#include <QHash>

bool ReadMoverRecords(const QByteArray &output,
                      const std::function<void(const QByteArray &kind, const QByteArrayList &fields)> &take)
{
    static const QHash<QByteArray, int> fieldCounts{{"run", 3},           {"moved", 2}, {"moved-as", 3}, {"would-move", 2},
                                                    {"would-move-as", 3}, {"left", 2},  {"clash", 1},    {"failed", 2},
                                                    {"notice", 1},        {"done", 4}};
    QByteArrayList fields = output.split('\0');
    // What follows the last NUL is a field cut short, when not empty.
    const bool ended = fields.takeLast().isEmpty();
    qsizetype at = 0;
    while (at < fields.size()) {
        const QByteArray &kind = fields[at];
        const int count = fieldCounts.value(kind, -1);
        if (count < 0 || fields.size() - at - 1 < count)
            return false;
        take(kind, fields.mid(at + 1, count));
        at += 1 + count;
    }
    return ended;
}

std::optional<QSet<QByteArray>> PublishedNames(const MoverExit &exit)
{
    QSet<QByteArray> names;
    const bool whole = ReadMoverRecords(exit.Output, [&names](const QByteArray &kind, const QByteArrayList &fields) {
        if (kind == "moved")
            names.insert(fields[0]);
        else if (kind == "moved-as")
            names.insert(fields[2]);
    });
    if (!whole || !exit.OutputEnd.isEmpty())
        return std::nullopt;
    return names;
}

std::optional<int> RecordedMovedCount(const QByteArray &output)
{
    std::optional<int> moved;
    ReadMoverRecords(output, [&moved](const QByteArray &kind, const QByteArrayList &fields) {
        if (kind == "done")
            moved = fields[0].toInt();
    });
    return moved;
}

std::optional<int> RecordedMovedCountAtEnd(const QByteArray &outputEnd)
{
    // "done", its four counts, and the empty field after the last NUL.
    constexpr qsizetype doneFields = 6;
    const QByteArrayList fields = outputEnd.split('\0');
    if (fields.size() < doneFields || !fields.last().isEmpty() || fields[fields.size() - doneFields] != "done")
        return std::nullopt;
    bool number = false;
    const int moved = fields[fields.size() - doneFields + 1].toInt(&number);
    return number ? std::optional<int>(moved) : std::nullopt;
}
