/*
 * Makes the text shown for what the history holds: raw bytes, outcomes and reasons. ShownBytes
 * walks the bytes one UTF-8 sequence at a time and escapes what can't be shown as it is;
 * ReasonText passes every reason through it. Outcomes and the sentence around a moved file's new
 * name are looked up by key in the given language, with an English text handed along.
 */
#include "core/history/HistoryText.h"

#include "core/platform/PathBytes.h"
#include "core/translation/LangHelper.h"
#include "history/Utf8.h"

#include <iterator>

namespace {

QString HexEscape(unsigned char byte)
{
    return QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
}

} // namespace

QString ShownBytes(const QByteArray &bytes)
{
    QString shown;
    shown.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        const auto length = static_cast<qsizetype>(Utf8SequenceLength(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), static_cast<std::size_t>(at)));
        // Not the start of a valid sequence: one byte is escaped and the walk resumes at the next,
        // so the bytes a, 0xFF, b show as a\xffb.
        if (length == 0) {
            shown += HexEscape(byte);
            at += 1;
            continue;
        }
        // Doubled so that a name holding the four characters \xff shows as \\xff, distinct from
        // the single byte 0xFF.
        if (byte == '\\' && NamesHoldBackslashes())
            shown += QStringLiteral("\\\\");
        else if (byte == '\n')
            shown += QStringLiteral("\\n");
        else if (byte == '\r')
            shown += QStringLiteral("\\r");
        else if (byte == '\t')
            shown += QStringLiteral("\\t");
        else if (byte < 0x20 || byte == 0x7f)
            shown += HexEscape(byte);
        else
            shown += QString::fromUtf8(bytes.constData() + at, length);
        at += length;
    }
    return shown;
}

QString OutcomeText(HistoryOutcome outcome, const QString &language)
{
    struct Text {
        const char *Key, *English;
    };
    // Indexed by the number of the outcome, so the rows must stay in the order of HistoryOutcome
    // and a new outcome needs its row at the same place.
    static constexpr Text texts[] = {
        {"OutcomeMoved", "Moved"},
        {"OutcomeInUse", "Left: in use"},
        {"OutcomeTooNew", "Left: changed too recently"},
        {"OutcomeClash", "Not moved: a different file of that name is in the target folder"},
        {"OutcomeFailed", "Not moved"},
        {"OutcomeNotice", "Note"},
        {"OutcomeRunFailed", "The run moved nothing"},
        {"OutcomeStillRunning", "Not started again: the previous run still runs"},
        {"OutcomeCutShort", "The run was cut short"},
        {"OutcomeUnrecorded", "Moves left out of the history"},
    };
    const auto index = static_cast<std::size_t>(outcome);
    // A negative value turns into a huge index and ends up here too.
    if (index >= std::size(texts)) // written by a later version
        return QString::number(static_cast<int>(outcome));
    const Text &text = texts[index];
    return GetLangMessage(language, QString::fromLatin1(text.Key), QString::fromLatin1(text.English));
}

QString ReasonText(HistoryOutcome outcome, const QByteArray &reason, const QString &language)
{
    if (outcome != HistoryOutcome::Moved || reason.isEmpty())
        return ShownBytes(reason);
    // The name goes in after the lookup, so a translation must keep its %1; a %1 within the name
    // itself is left alone.
    return GetLangMessage(language, QStringLiteral("OutcomeMovedAs"), QStringLiteral("Kept both: it arrived as %1"))
        .arg(ShownBytes(reason));
}
