#include "core/scheduling/MoverPreview.h"

#include "core/scheduling/MoverRecords.h"

MoverPreview ReadMoverPreview(const MoverExit &exit)
{
    MoverPreview preview;
    ReadMoverRecords(exit.Output, [&preview](const QByteArray &kind, const QByteArrayList &values) {
        if (kind == "would-move" || kind == "would-move-as") {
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
    });
    preview.Cut = !exit.OutputEnd.isEmpty();
    if (preview.Cut) {
        const std::optional<int> wouldMove = RecordedMovedCountAtEnd(exit.OutputEnd);
        preview.Complete = wouldMove.has_value();
        preview.WouldMove = wouldMove.value_or(0);
    }
    return preview;
}
