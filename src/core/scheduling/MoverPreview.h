#pragma once

#include "core/scheduling/MoverLauncher.h"

#include <QList>
#include <QString>

// What a dry run of the mover said would become of each file.
struct PreviewFile {
    enum class Verdict { Move, Clash, InUse, TooNew, Failed };
    QByteArray Name; // exactly as the file system has it
    Verdict Kind = Verdict::Move;
    QString Reason;        // for Failed, the mover's sentence
    QByteArray TargetName; // for Move, the numbered name when the file keeps both; else empty
};

struct MoverPreview {
    QList<PreviewFile> Files; // in the mover's order
    int WouldMove = 0;
    bool Complete = false; // the dry run went to its end
    // More records than the launcher keeps: Files holds the first files only,
    // WouldMove is the count of the dry run's end.
    bool Cut = false;
};

// Reads the records of a dry run ("--dry-run --records 1") from its output.
MoverPreview ReadMoverPreview(const MoverExit &exit);
