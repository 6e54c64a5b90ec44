/*
 * Counts a displayed text down second by second: the text is parsed to seconds, reduced by one and
 * formatted again, so the caption itself carries the state from tick to tick. A caption that does
 * not parse is replaced from the stored interval, loaded at that moment. SecondsToNextCycle
 * foretells this through the same parsing and replacement, so it must change together with
 * AdvanceCountdown.
 */
#include "core/scheduling/Countdown.h"

#include "core/settings/TaskSlots.h"

#include <QStringList>

namespace {

constexpr int SecondsPerDay = 24 * 60 * 60;
constexpr int HourLimit = 10000;

// One or more decimal digits giving a number below limit; leading zeros are allowed.
std::optional<int> ParsePart(QStringView part, int limit)
{
    if (part.isEmpty())
        return std::nullopt;
    int value = 0;
    for (const QChar c : part) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // The value is still below limit here, so with HourLimit it reaches at most 9999 * 10 + 9
        // = 99999 before the check.
        value = value * 10 + (c.unicode() - u'0');
        // Checked at every digit, so that no number of digits can overflow.
        if (value >= limit)
            return std::nullopt;
    }
    return value;
}

// The stored interval with each part that cannot be read at its default.
QString RecoveredIntervalText()
{
    const IntervalParts stored = LoadIntervalParts();
    const auto part = [](const QString &text, const QString &fallback, int limit) {
        const std::optional<int> value = ParsePart(text, limit);
        // The fallback is dereferenced unchecked, so each default must itself parse below its
        // limit.
        return value ? *value : *ParsePart(fallback, limit);
    };
    const int hours = part(stored.Hour, DefaultHour, HourLimit);
    const int minutes = part(stored.Minute, DefaultMinute, 60);
    const int seconds = part(stored.Second, DefaultSecond, 60);
    return FormatCountdown((hours * 60 + minutes) * 60 + seconds);
}

} // namespace

QString TwoDigits(int value)
{
    return QString::asprintf("%2.2d", value);
}

std::optional<int> ParseCountdown(const QString &text)
{
    const QList<QStringView> parts = QStringView(text).split(u':');
    if (parts.size() != 3)
        return std::nullopt;
    const auto hours = ParsePart(parts[0], HourLimit);
    const auto minutes = ParsePart(parts[1], 60);
    const auto seconds = ParsePart(parts[2], 60);
    if (!hours || !minutes || !seconds)
        return std::nullopt;
    return (*hours * 60 + *minutes) * 60 + *seconds;
}

QString FormatCountdown(int seconds)
{
    return TwoDigits(seconds / 3600) + u':' + TwoDigits(seconds / 60 % 60) + u':' + TwoDigits(seconds % 60);
}

int OneSecondLess(int seconds)
{
    return seconds == 0 ? SecondsPerDay - 1 : seconds - 1;
}

CountdownStep AdvanceCountdown(const QString &caption)
{
    const std::optional<int> remaining = ParseCountdown(caption);
    if (!remaining)
        return {RecoveredIntervalText(), false};
    const QString next = FormatCountdown(OneSecondLess(*remaining));
    // From 00:00:01 the next text is 00:00:00, so the cycle is due and the stored interval takes
    // its place.
    if (next != QStringLiteral("00:00:00"))
        return {next, false};
    return {LoadIntervalText(), true};
}

int SecondsToNextCycle(const QString &caption)
{
    int replacingTick = 0;
    std::optional<int> remaining = ParseCountdown(caption);
    if (!remaining) {
        replacingTick = 1;
        remaining = ParseCountdown(AdvanceCountdown(caption).Caption);
    }
    // An unreadable caption recovered as 00:00:10 gives 1 + 10 = 11. A caption of 00:00:00 gives
    // 86400: one tick to wrap to 23:59:59, then 86399 more.
    return replacingTick + (*remaining == 0 ? SecondsPerDay : *remaining);
}
