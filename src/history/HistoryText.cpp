/*
 * Turns the history's raw bytes and outcomes into text for people. ShownBytes walks the bytes one
 * UTF-8 sequence at a time and escapes what is invalid or a control character; OutcomeText and
 * ReasonText look up words by key in the given language and put escaped bytes into them where
 * needed.
 */
#include "history/HistoryText.h"

#include "translation/LangHelper.h"

#include <iterator>

namespace {

// The length of the valid UTF-8 sequence at bytes[at], 0 when there is none.
qsizetype Utf8Length(const QByteArray &bytes, qsizetype at)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    unsigned char low = 0x80, high = 0xbf; // the second byte's range, narrower after some leads
    // C0 and C1 are left out because they could only begin overlong forms.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        // After E0 a second byte below A0 would be overlong; after ED one above 9F would make a
        // surrogate.
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        // F0 needs at least 90 against overlong forms, and F4 ends at 8F because code points stop
        // at U+10FFFF.
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    // The length is checked first, so a sequence cut off at the end is not read past it.
    if (at + length > bytes.size() || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (qsizetype i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xbf)
            return 0;
    return length;
}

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
        const qsizetype length = Utf8Length(bytes, at);
        if (length == 0) {
            shown += HexEscape(byte);
            // Only one byte is skipped, so a good character after a broken lead survives: the
            // bytes C3 41 show as \xc3A.
            at += 1;
            continue;
        }
        // A real backslash is doubled so that it can be told from an escape.
        if (byte == '\\')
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
        const char *key, *english;
    };
    static constexpr Text Texts[] = {
        {"OutcomeMoved", "Moved"},
        {"OutcomeInUse", "Left: in use"},
        {"OutcomeTooNew", "Left: changed too recently"},
        {"OutcomeClash", "Not moved: a different file of that name is in the target folder"},
        {"OutcomeFailed", "Not moved"},
        {"OutcomeNotice", "Note"},
        {"OutcomeRunFailed", "The run moved nothing"},
        {"OutcomeStillRunning", "Not started again: the previous run still runs"},
        {"OutcomeCutShort", "The run was cut short"},
    };
    // The outcome's number is the index, so the table must keep the order of HistoryOutcome.
    const auto index = static_cast<std::size_t>(outcome);
    if (index >= std::size(Texts)) // written by a later version
        return QString::number(static_cast<int>(outcome));
    const Text &text = Texts[index];
    return GetLangMessage(language, QString::fromLatin1(text.key), QString::fromLatin1(text.english));
}

QString ReasonText(HistoryOutcome outcome, const QByteArray &reason, const QString &language)
{
    // Only a moved entry's reason is a name, the one it arrived under; others are just escaped.
    if (outcome != HistoryOutcome::Moved || reason.isEmpty())
        return ShownBytes(reason);
    return GetLangMessage(language, QStringLiteral("OutcomeMovedAs"), QStringLiteral("Kept both: it arrived as %1"))
        .arg(ShownBytes(reason));
}
