#pragma once

#include <QString>

#include <optional>

// The countdown text "hh:MM:ss" and its arithmetic. Hours may exceed 23 (an
// interval of up to 48 hours counts down like any other).

// A number with at least two digits, a leading zero added below 10 ("%2.2d").
QString TwoDigits(int value);

// Seconds in a countdown text: hours (below 10000), minutes (below 60) and
// seconds (below 60), each one or more decimal digits, joined by ':'; nothing
// for any other text.
std::optional<int> ParseCountdown(const QString &text);
// Two digits at least for each part: 5 hours, 9 minutes, 59 seconds gives 05:09:59.
QString FormatCountdown(int seconds);
// One second less; one second before 00:00:00 is 23:59:59.
int OneSecondLess(int seconds);

// What one tick does to the countdown text.
struct CountdownStep {
    QString Caption;
    bool RunCycle = false;
};
// One tick: a second less; at 00:00:00 the stored interval is read anew and a
// cycle is due. A text that cannot be read is replaced by the stored interval,
// each unreadable part of it taken at its default, and no cycle runs.
CountdownStep AdvanceCountdown(const QString &caption);

// Seconds until a countdown that shows caption, ticked once a second, reaches
// 00:00:00 and runs the cycle: a text that cannot be read costs the tick that
// replaces it, and 00:00:00 itself runs no cycle but goes on at 23:59:59.
int SecondsToNextCycle(const QString &caption);
