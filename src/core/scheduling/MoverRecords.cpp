/*
 * Splits a mover's output at its NUL bytes into records, each a word followed by as many fields as
 * its form states, and passes them to a callback. Published names and the moved count are picked
 * out that way. RecordedMovedCountAtEnd counts back from the end instead, because a tail may begin
 * in the middle of a record.
 */
#include "core/scheduling/MoverRecords.h"

namespace {

std::string_view View(const QByteArray &bytes)
{
    return {bytes.constData(), std::size_t(bytes.size())};
}

} // namespace

bool ReadMoverRecords(const QByteArray &output,
                      const std::function<void(MoverRecordKind kind, const QByteArrayList &fields)> &take)
{
    // Empty output still splits into one empty field, so takeLast has something to take and the
    // result is true.
    QByteArrayList fields = output.split('\0');
    // What follows the last NUL is a field cut short, when not empty.
    const bool ended = fields.takeLast().isEmpty();
    qsizetype at = 0;
    while (at < fields.size()) {
        const MoverRecordForm *form = FormOfWord(View(fields[at]));
        const auto count = form ? qsizetype(form->FieldCount) : 0;
        // Records before an unknown word or a short record have already been passed on, so a
        // caller that needs them whole must check the result.
        if (!form || fields.size() - at - 1 < count)
            return false;
        take(form->Kind, fields.mid(at + 1, count));
        at += 1 + count;
    }
    return ended;
}

std::optional<QSet<QByteArray>> PublishedNames(const MoverExit &exit)
{
    QSet<QByteArray> names;
    const bool whole = ReadMoverRecords(exit.Output, [&names](MoverRecordKind kind, const QByteArrayList &fields) {
        if (kind == MoverRecordKind::Moved)
            names.insert(fields[0]);
        else if (kind == MoverRecordKind::MovedAs)
            names.insert(fields[2]);
    });
    // A partial set would look like a full one, so none is given.
    if (!whole || !exit.OutputEnd.isEmpty())
        return std::nullopt;
    return names;
}

std::optional<int> RecordedMovedCount(const QByteArray &output)
{
    std::optional<int> moved;
    ReadMoverRecords(output, [&moved](MoverRecordKind kind, const QByteArrayList &fields) {
        if (kind == MoverRecordKind::Done)
            moved = fields[0].toInt();
    });
    return moved;
}

std::optional<int> RecordedMovedCountAtEnd(const QByteArray &outputEnd)
{
    // "done", its counts, and the empty field after the last NUL.
    const MoverRecordForm &done = FormOf(MoverRecordKind::Done);
    // If the form had 2 fields, doneFields would be 4: the word at size - 4, the moved count at
    // size - 3.
    const auto doneFields = qsizetype(done.FieldCount) + 2;
    const QByteArrayList fields = outputEnd.split('\0');
    if (fields.size() < doneFields || !fields.last().isEmpty() || View(fields[fields.size() - doneFields]) != done.Word)
        return std::nullopt;
    bool number = false;
    const int moved = fields[fields.size() - doneFields + 1].toInt(&number);
    return number ? std::optional<int>(moved) : std::nullopt;
}
