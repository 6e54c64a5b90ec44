#pragma once

#include <QString>

// Why a profile file could not be read whole.
struct ProfileReadProblem {
    enum class Kind {
        None,         // read whole, or absent
        NotPermitted, // the system does not let this user read it
        OpenFailed,   // it could not be opened for another reason, which Detail gives
        NotAFile,     // a folder, a device, a FIFO, or a link that leads nowhere
        TooLarge,     // larger than a profile file may be
        NulByte,      // a NUL byte, first on Line: that line is read only up to it
    };
    Kind What = Kind::None;
    QString Detail;
    qsizetype Line = 0;

    bool operator==(const ProfileReadProblem &) const = default;
};
