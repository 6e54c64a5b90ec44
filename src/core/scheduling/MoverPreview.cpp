/*
 * Walks the mover's output as records, each a kind followed by a fixed number of fields, and turns
 * those about files into a list of verdicts. Reading ends at the first record it cannot follow,
 * and what was read before that stays in the result.
 */
#include "core/scheduling/MoverPreview.h"

#include <QHash>

MoverPreview ReadMoverPreview(const MoverExit &exit)
{
    static const QHash<QByteArray, int> fieldCounts{{"run", 3},   {"would-move", 2}, {"would-move-as", 3}, {"left", 2},
                                                    {"clash", 1}, {"failed", 2},     {"notice", 1},        {"done", 4}};
    MoverPreview preview;
    // Output ended by NUL splits into its fields plus one empty piece: "left", "a" and "in-use",
    // each with its NUL, give four pieces, the last one empty.
    QByteArrayList fields = exit.Output.split('\0');
    if (fields.isEmpty() || !fields.takeLast().isEmpty())
        return preview; // nothing, or not ended by NUL
    while (!fields.isEmpty()) {
        const QByteArray kind = fields.takeFirst();
        const int count = fieldCounts.value(kind, -1);
        // The length of an unknown kind is not known, so the start of the next record could not be
        // found either.
        if (count < 0 || fields.size() < count)
            return preview;
        const QByteArrayList values = fields.mid(0, count);
        fields = fields.mid(count);
        if (kind == "would-move" || kind == "would-move-as") {
            // value(2) gives an empty name for would-move, which has just two fields; values[2]
            // would be out of range there.
            preview.Files.append({values[0], PreviewFile::Verdict::Move, {}, values.value(2)});
            ++preview.WouldMove;
        } else if (kind == "left") {
            const auto why = values[1] == "in-use" ? PreviewFile::Verdict::InUse : PreviewFile::Verdict::TooNew;
            preview.Files.append({values[0], why, {}, {}});
        } else if (kind == "clash") {
            preview.Files.append({values[0], PreviewFile::Verdict::Clash, {}, {}});
        } else if (kind == "failed") {
            preview.Files.append({values[0], PreviewFile::Verdict::Failed, QString::fromUtf8(values[1]), {}});
        } else if (kind == "done") {
            preview.Complete = true;
        }
    }
    return preview;
}
