/*
 * Formats a time as two-digit hours, minutes and seconds around a separator taken from the system
 * locale's short time format.
 */
#include "core/platform/MessageStamp.h"

#include <QLocale>
#include <QRegularExpression>

namespace {
QChar TimeSeparator()
{
    // The character that follows the hours in the system's short time format.
    const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    const qsizetype hours = format.indexOf(QRegularExpression(QStringLiteral("[hH]+")));
    if (hours < 0)
        return u':';
    qsizetype after = hours;
    while (after < format.size() && (format[after] == u'h' || format[after] == u'H'))
        ++after;
    // A format "HH.mm" gives '.' and "h:mm" gives ':'. A letter, digit, space or the end of the
    // format after the hours falls back to ':'.
    return after < format.size() && !format[after].isLetterOrNumber() && !format[after].isSpace() ? format[after]
                                                                                                  : QChar(u':');
}
} // namespace

QString MessageStamp(const QTime &time)
{
    const QString separator = TimeSeparator();
    return time.toString(QStringLiteral("hh") + separator + QStringLiteral("mm") + separator + QStringLiteral("ss"));
}
