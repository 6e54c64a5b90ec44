/*
 * Turns a dry run's output into a verdict for each file, record by record as ReadMoverRecords
 * hands them over. When the output was cut, the totals are then replaced by those read from
 * OutputEnd.
 */
#include "core/scheduling/MoverPreview.h"

#include "core/scheduling/MoverRecords.h"

MoverPreview ReadMoverPreview(const MoverExit &exit)
{
    MoverPreview preview;
    ReadMoverRecords(exit.Output, [&preview](MoverRecordKind kind, const QByteArrayList &values) {
        switch (kind) {
        case MoverRecordKind::WouldMove:
        case MoverRecordKind::WouldMoveAs:
            // value(2) gives an empty name where the record has no third field, so one case serves
            // both kinds.
            preview.Files.append({values[0], PreviewFile::Verdict::Move, {}, values.value(2)});
            ++preview.WouldMove;
            break;
        case MoverRecordKind::Left: {
            const bool inUse = values[1] == QByteArrayView(LeftInUseWord.data(), qsizetype(LeftInUseWord.size()));
            preview.Files.append({values[0], inUse ? PreviewFile::Verdict::InUse : PreviewFile::Verdict::TooNew, {}, {}});
            break;
        }
        case MoverRecordKind::Clash:
            preview.Files.append({values[0], PreviewFile::Verdict::Clash, {}, {}});
            break;
        case MoverRecordKind::Failed:
            preview.Files.append({values[0], PreviewFile::Verdict::Failed, QString::fromUtf8(values[1]), {}});
            break;
        case MoverRecordKind::Done:
            preview.Complete = true;
            break;
        case MoverRecordKind::Run:
        case MoverRecordKind::Moved:
        case MoverRecordKind::MovedAs:
        case MoverRecordKind::Notice:
            break;
        }
    });
    preview.Cut = !exit.OutputEnd.isEmpty();
    if (preview.Cut) {
        // The count so far covers only the kept records: 3 counted here and 500 in the closing
        // record gives 500. Without a readable closing record the count becomes 0 and the preview
        // incomplete.
        const std::optional<int> wouldMove = RecordedMovedCountAtEnd(exit.OutputEnd);
        preview.Complete = wouldMove.has_value();
        preview.WouldMove = wouldMove.value_or(0);
    }
    return preview;
}
