#pragma once

#include "core/platform/ProfileReadProblem.h"

#include <QString>

// What the user is told of a settings file that cannot be read whole, in the
// language's words: which file, why, and what the program makes of it. Empty
// when there is no problem.
QString SettingsProblemText(const ProfileReadProblem &problem, const QString &language);

// The message of a change of the settings file that was not saved: that it
// cannot be read, and why, when that is the cause now; otherwise that it
// cannot be written.
QString SaveFailedText(const QString &language);
