#pragma once

#include "core/platform/ProfileFile.h"

#include <QList>

// Writes values into the file as the settings do, in one replacement of the
// file: all of them or none. False when it cannot be written.
inline bool WriteValues(ProfileFile file, const QList<ProfileValue> &values)
{
    return file.Update([&](ProfileDocument &document) {
        for (const ProfileValue &value : values)
            document.SetValue(value);
        return true;
    });
}
