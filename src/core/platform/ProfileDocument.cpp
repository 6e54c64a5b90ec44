/*
 * Reads and edits a profile text of [section] headers and key=value lines, changing only the lines
 * concerned. Parse decodes the bytes into one string and records where each header starts; Value
 * and SetValue then walk just the section asked for. An edit changes the string and shifts the
 * stored header offsets and Latin-1 spans with it, since they are positions in that string. Bytes
 * encodes the string again, and ChangesReadBackFrom parses given bytes to compare them with the
 * changes made.
 */
#include "core/platform/ProfileDocument.h"

#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace {

// Only space and tab count, so other white space stays part of a name or value.
bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}
bool IsLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r';
}

QStringView TrimmedBlanks(QStringView s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && IsBlank(s[begin]))
        ++begin;
    while (end > begin && IsBlank(s[end - 1]))
        --end;
    return s.mid(begin, end - begin);
}

bool SameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The folded copy is a lookup key: [Main] and [MAIN] share one entry in the section index.
QString FoldedName(QStringView name)
{
    return name.toString().toCaseFolded();
}

// What reading makes of the text after a key's '=': blanks around it go, and
// one pair of matching outer quotes.
QStringView UnquotedValue(QStringView raw)
{
    QStringView value = TrimmedBlanks(raw);
    // The length check keeps a lone quote from counting as its own pair. Blanks inside the quotes
    // survive, because trimming came before.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}

// A name or value read ends at a NUL character, which no text holds.
QStringView UpToNul(QStringView text)
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

// The text to write after '=' so that reading gives value back.
QString StoredForm(const QString &value)
{
    // Quotes are added only where reading would strip something: blanks at an end, or matching
    // outer quotes. The value 'x' is stored as "'x'", of which reading removes just the outer
    // pair.
    return UnquotedValue(value) == value ? value : u'"' + value + u'"';
}

// The line (from 1) of position in text, whose line ends are CRLF, LF or CR.
qsizetype LineNumberAt(QStringView text, qsizetype position)
{
    qsizetype line = 1;
    for (qsizetype i = 0; i < position; ++i) {
        if (text[i] == u'\n' || (text[i] == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n')))
            ++line;
    }
    return line;
}

enum class LineKind { Other, Section, Key };

// Name and Value are views into the parsed text and hold only until that text changes.
struct ParsedLine {
    LineKind Kind = LineKind::Other;
    QStringView Name;
    QStringView Value;
};

// The order of the tests matters: a line starting with '[' is a header even if it holds '='. A '#'
// has no special role, so #a=1 is a key named #a.
ParsedLine ParseLine(QStringView content)
{
    const QStringView body = TrimmedBlanks(content);
    if (body.startsWith(u'[')) {
        const qsizetype close = body.indexOf(u']');
        // Without a ']' the rest of the line is the name; text after a ']' is ignored.
        return {LineKind::Section, UpToNul(TrimmedBlanks(body.mid(1, close < 0 ? -1 : close - 1))), {}};
    }
    if (body.startsWith(u';'))
        return {};
    // The first '=' splits the line, so a=b=c is key a with value b=c.
    const qsizetype equals = body.indexOf(u'=');
    if (equals < 0)
        return {};
    return {LineKind::Key, UpToNul(TrimmedBlanks(body.left(equals))), UpToNul(UnquotedValue(body.mid(equals + 1)))};
}

// Walks the lines of a text: each line's content and where its line end ends.
class LineWalker {
public:
    // Without carriage returns in the text, lines are found by the faster search for '\n'.
    LineWalker(QStringView text, qsizetype from, qsizetype to, bool hasCarriageReturns)
        : m_text(text), m_position(from), m_end(to), m_hasCarriageReturns(hasCarriageReturns)
    {
    }
    // For a, CR, LF, b the first line has Start 0, Content a and Next 3. Next equals the end of
    // Content only when the line has no line end, which callers test for.
    struct Line {
        qsizetype Start = 0;
        QStringView Content;
        qsizetype Next = 0; // after the line end
    };
    bool Next(Line &line)
    {
        if (m_position >= m_end)
            return false;
        qsizetype lineEnd = m_position;
        if (m_hasCarriageReturns) {
            while (lineEnd < m_end && !IsLineBreak(m_text[lineEnd]))
                ++lineEnd;
        } else {
            lineEnd = m_text.indexOf(u'\n', m_position);
            // The search is not bounded by the range, so a hit beyond it is cut back to the
            // range's end.
            if (lineEnd < 0 || lineEnd > m_end)
                lineEnd = m_end;
        }
        qsizetype next = lineEnd;
        if (next < m_end)
            next += (m_text[next] == u'\r' && next + 1 < m_end && m_text[next + 1] == u'\n') ? 2 : 1;
        line = {m_position, m_text.mid(m_position, lineEnd - m_position), next};
        m_position = next;
        return true;
    }

private:
    QStringView m_text;
    qsizetype m_position;
    qsizetype m_end;
    bool m_hasCarriageReturns;
};

// A break would split the written line in two, and a NUL would cut the name or value short when
// read.
bool HoldsLineBreakOrNul(const QString &text)
{
    return text.contains(u'\n') || text.contains(u'\r') || text.contains(QChar(u'\0'));
}

bool IsAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// The text of bytes that are valid UTF-8; nothing otherwise.
std::optional<QString> Utf8Text(QByteArrayView bytes)
{
    // Stateless makes a character cut off at the end an error, not a state waiting for more bytes.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder(bytes);
    return decoder.hasError() ? std::nullopt : std::optional<QString>(std::move(text));
}

QByteArray Utf16Bytes(const QString &text, bool little)
{
    QStringEncoder encoder(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
    const QByteArray body = encoder.encode(text);
    // The encoder was not asked for a byte-order mark, and Decode recognises UTF-16 by nothing
    // else.
    return QByteArray(little ? "\xFF\xFE" : "\xFE\xFF", 2) + body;
}

} // namespace

// The system's readers take a new file in UTF-16LE whatever their code page,
// and they end lines with CRLF.
ProfileDocument::ProfileDocument(const ProfileCodePage *codePage)
    : m_codePage(codePage), m_encoding(codePage ? Encoding::Utf16LE : Encoding::SingleByte),
      m_lineEnd(codePage ? QStringLiteral("\r\n") : QStringLiteral("\n"))
{
}

bool ProfileDocument::CanStoreValue(const QString &value)
{
    // Value cuts what it reads at the same limit, so a longer value could not read back whole.
    return !HoldsLineBreakOrNul(value) && value.size() <= MaxValueLength;
}

std::optional<ProfileDocument> ProfileDocument::Parse(const QByteArray &bytes, const ProfileCodePage *codePage)
{
    if (bytes.size() > MaxFileSize)
        return std::nullopt;
    std::optional<ProfileDocument> document = Decode(bytes, codePage);
    if (!document)
        return std::nullopt;
    const qsizetype nul = document->m_text.indexOf(QChar(u'\0'));
    if (nul >= 0)
        document->m_firstNulLine = LineNumberAt(document->m_text, nul);
    // Needs the finished text, as headers are stored as offsets into it.
    document->IndexSections();
    return document;
}

std::optional<ProfileDocument> ProfileDocument::Decode(const QByteArray &bytes, const ProfileCodePage *codePage)
{
    ProfileDocument document(codePage);
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool little = bytes.startsWith("\xFF\xFE");
        document.m_encoding = little ? Encoding::Utf16LE : Encoding::Utf16BE;
        QStringDecoder decoder(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                               QStringConverter::Flag::Stateless);
        document.m_text = decoder(QByteArrayView(bytes).sliced(2));
        return document;
    }
    const bool mark = bytes.startsWith("\xEF\xBB\xBF");
    const bool inCodePage = codePage && !mark;
    // SingleByte means UTF-8 without a mark, except for the lines listed in m_latin1Lines.
    document.m_encoding = mark ? Encoding::Utf8WithMark : Encoding::SingleByte;
    const QByteArrayView body = QByteArrayView(bytes).sliced(mark ? 3 : 0);
    // Each character beyond ASCII takes more UTF-8 bytes than UTF-16 units (é takes two and one),
    // so equal sizes below mean pure ASCII.
    if (std::optional<QString> whole = Utf8Text(body)) {
        // ASCII reads the same in every code page; UTF-8 beyond it, without a
        // mark, only an earlier version wrote, and it stays UTF-8.
        if (inCodePage && whole->size() == body.size())
            document.m_encoding = Encoding::CodePage;
        document.m_text = std::move(*whole);
        return document;
    }
    if (inCodePage) {
        document.m_encoding = Encoding::CodePage;
        if (std::optional<QString> whole = codePage->Decode(body)) {
            document.m_text = std::move(*whole);
            return document;
        }
    }

    // Some line is not in the file's encoding: each line is decoded by itself,
    // so that one stray byte leaves the other lines as they are.
    document.m_text.reserve(body.size());
    qsizetype start = 0;
    while (start < body.size()) {
        qsizetype end = start;
        while (end < body.size() && body[end] != '\n' && body[end] != '\r')
            ++end;
        const QByteArrayView content = body.sliced(start, end - start);
        const std::optional<QString> line = inCodePage ? codePage->Decode(content) : Utf8Text(content);
        if (!line) {
            // Latin-1 turns each byte into one character, so the byte count is also the span's
            // length in m_text. Spans are appended in ascending order, which LineBytes depends on.
            document.m_latin1Lines.append({document.m_text.size(), content.size()});
            document.m_text += QString::fromLatin1(content);
        } else {
            // Differing sizes again mean a character beyond ASCII; SettleLineEncoding uses the
            // flag to tell a mixed file from one of Latin-1 lines.
            document.m_hasUtf8Lines = document.m_hasUtf8Lines || (!inCodePage && line->size() != content.size());
            document.m_text += *line;
        }
        qsizetype next = end;
        if (next < body.size())
            next += (body[next] == '\r' && next + 1 < body.size() && body[next + 1] == '\n') ? 2 : 1;
        document.m_text += QString::fromLatin1(body.sliced(end, next - end));
        start = next;
    }
    return document;
}

void ProfileDocument::IndexSections()
{
    m_hasCarriageReturns = m_text.contains(u'\r');
    LineWalker lines(m_text, 0, m_text.size(), m_hasCarriageReturns);
    bool lineEndSeen = false;
    LineWalker::Line line;
    while (lines.Next(line)) {
        // The first line end found is used for all inserted lines, even where the file mixes them;
        // a text without one keeps the constructor's default.
        if (!lineEndSeen && line.Next > line.Start + line.Content.size()) {
            m_lineEnd = m_text.mid(line.Start + line.Content.size(), line.Next - line.Start - line.Content.size());
            lineEndSeen = true;
        }
        // Only section headers matter here; most lines are keys or comments.
        qsizetype first = 0;
        while (first < line.Content.size() && IsBlank(line.Content[first]))
            ++first;
        if (first < line.Content.size() && line.Content[first] == u'[')
            AddSection(ParseLine(line.Content).Name, line.Start);
    }
}

void ProfileDocument::AddSection(QStringView name, qsizetype header)
{
    // The first occurrence of a name is the one that counts.
    const QString folded = FoldedName(name);
    if (!m_firstSection.contains(folded))
        m_firstSection.insert(folded, m_sectionHeaders.size());
    // A repeated header is recorded too, because it ends the section before it. With [a], [b], [a]
    // the name a gives index 0, whose section stops where [b] starts.
    m_sectionHeaders.append(header);
}

qsizetype ProfileDocument::SectionIndex(const QString &name) const
{
    return m_firstSection.value(FoldedName(name), -1);
}

qsizetype ProfileDocument::SectionEnd(qsizetype index) const
{
    return index + 1 < m_sectionHeaders.size() ? m_sectionHeaders[index + 1] : m_text.size();
}

// The default is for a missing section or key only; a key with nothing after '=' gives an empty
// string.
QString ProfileDocument::Value(const QString &section, const QString &key, const QString &defaultValue) const
{
    const qsizetype index = SectionIndex(section);
    if (index < 0)
        return defaultValue;
    LineWalker lines(m_text, m_sectionHeaders[index], SectionEnd(index), m_hasCarriageReturns);
    LineWalker::Line line;
    lines.Next(line); // the section's own header
    while (lines.Next(line)) {
        const ParsedLine parsed = ParseLine(line.Content);
        if (parsed.Kind == LineKind::Key && SameName(parsed.Name, key))
            return parsed.Value.left(MaxValueLength).toString();
    }
    return defaultValue;
}

// Changes the key's line if there is one, else adds a line to the section, else adds the section
// at the end of the text. A refused entry sets m_refused and stays out of m_changes, so
// ChangesReadBackFrom does not check it.
void ProfileDocument::SetValue(const ProfileValue &entry)
{
    if (HoldsLineBreakOrNul(entry.Section) || HoldsLineBreakOrNul(entry.Key) || !CanStoreValue(entry.Value)) {
        m_refused = true;
        return;
    }
    m_changes.append(entry);
    const QString keyLine = entry.Key + u'=' + StoredForm(entry.Value);
    const qsizetype index = SectionIndex(entry.Section);
    if (index < 0) {
        const bool terminated = m_text.isEmpty() || IsLineBreak(m_text.back());
        // An unterminated last line gets its line end first: after three characters without one,
        // and with LF, the header starts at 4.
        const qsizetype header = m_text.size() + (terminated ? 0 : m_lineEnd.size());
        InsertLines(m_text.size(), terminated, {u'[' + entry.Section + u']', keyLine});
        // Must follow InsertLines, which moves the stored headers at or past the insertion point
        // and would move this one as well.
        AddSection(entry.Section, header);
        return;
    }
    LineWalker lines(m_text, m_sectionHeaders[index], SectionEnd(index), m_hasCarriageReturns);
    LineWalker::Line line;
    lines.Next(line);
    LineWalker::Line lastKey = line; // new keys go after the section's last key, or after its header
    while (lines.Next(line)) {
        const ParsedLine parsed = ParseLine(line.Content);
        if (parsed.Kind != LineKind::Key)
            continue;
        if (SameName(parsed.Name, entry.Key)) {
            // Everything after the first '=' is the value; the key's spelling and blanks stay.
            const qsizetype valueStart = line.Start + line.Content.indexOf(u'=') + 1;
            ReplaceInLine(line.Start, valueStart, line.Start + line.Content.size(), StoredForm(entry.Value));
            return;
        }
        lastKey = line;
    }
    // Blank lines and comments that close the section stay below the new key.
    InsertLines(lastKey.Next, lastKey.Next > lastKey.Start + lastKey.Content.size(), {keyLine});
}

void ProfileDocument::InsertLines(qsizetype position, bool atLineStart, const QStringList &lines)
{
    QString text = atLineStart ? QString() : m_lineEnd;
    QList<Span> starts;
    for (const QString &line : lines) {
        starts.append({position + text.size(), line.size()});
        text += line + m_lineEnd;
    }
    m_text.insert(position, text);
    // The first CR may arrive with this line end; the faster search would then leave it in each
    // line's content.
    m_hasCarriageReturns = m_hasCarriageReturns || m_lineEnd.contains(u'\r');
    // A header exactly at position moves too, since the new lines go in front of it.
    for (qsizetype &header : m_sectionHeaders)
        if (header >= position)
            header += text.size();
    for (Span &span : m_latin1Lines)
        if (span.Start >= position)
            span.Start += text.size();
    // The starts are already positions in the new text; settled before the loops above, their
    // spans would be shifted a second time.
    for (const Span &line : starts)
        SettleLineEncoding(line, false);
}

void ProfileDocument::ReplaceInLine(qsizetype lineStart, qsizetype from, qsizetype to, const QString &text)
{
    // Replacing 10 by 5 in a=10 gives -1. The line's own start stays, so only later headers and
    // spans move.
    const qsizetype delta = text.size() - (to - from);
    m_text.replace(from, to - from, text);
    for (qsizetype &header : m_sectionHeaders)
        if (header > lineStart)
            header += delta;
    bool wasLatin1 = false;
    qsizetype lineLength = 0;
    for (qsizetype i = 0; i < m_latin1Lines.size(); ++i) {
        Span &span = m_latin1Lines[i];
        if (span.Start > lineStart) {
            span.Start += delta;
        } else if (span.Start == lineStart) {
            wasLatin1 = true;
            lineLength = span.Length + delta;
            // SettleLineEncoding decides afresh and may add a new span. The index steps back
            // because the next span slides into this place.
            m_latin1Lines.removeAt(i--);
        }
    }
    if (!wasLatin1) {
        LineWalker lines(m_text, lineStart, m_text.size(), m_hasCarriageReturns);
        LineWalker::Line line;
        lines.Next(line);
        lineLength = line.Content.size();
    }
    SettleLineEncoding({lineStart, lineLength}, wasLatin1);
}

// Expects the line to have no span. ReplaceInLine has removed it by now, so wasLatin1 must carry
// that fact: if it was the only one, the list is empty here.
void ProfileDocument::SettleLineEncoding(Span line, bool wasLatin1)
{
    const QStringView content = QStringView(m_text).mid(line.Start, line.Length);
    // ASCII has the same bytes in Latin-1 and UTF-8, so it needs no span.
    if (IsAscii(content) || m_encoding != Encoding::SingleByte)
        return;
    // Latin-1 where the line was Latin-1, or is new or changed in a file of Latin-1 lines.
    const bool latin1File = !m_latin1Lines.isEmpty() && !m_hasUtf8Lines;
    // For example, é is the byte E9, which is not valid UTF-8, and can stay Latin-1; Ã© is C3 A9,
    // which would read back as é, so that line becomes UTF-8.
    const bool fitsLatin1 = std::all_of(content.begin(), content.end(), [](QChar c) { return c.unicode() <= 0xFF; });
    // Latin-1 bytes that happen to be valid UTF-8 would read back as other text.
    if ((wasLatin1 || latin1File) && fitsLatin1 && !Utf8Text(content.toLatin1())) {
        // LineBytes walks the spans front to back, so the list must stay sorted by start.
        const auto at = std::lower_bound(m_latin1Lines.begin(), m_latin1Lines.end(), line.Start,
                                         [](const Span &span, qsizetype start) { return span.Start < start; });
        m_latin1Lines.insert(at, line);
    } else {
        m_hasUtf8Lines = true;
    }
}

QByteArray ProfileDocument::Bytes() const
{
    // This encoder gives a value for every text, so the results of LineBytes(utf8) below are
    // dereferenced without a check.
    const auto utf8 = [](QStringView text) { return std::optional<QByteArray>(text.toUtf8()); };
    switch (m_encoding) {
    case Encoding::Utf16LE:
    case Encoding::Utf16BE:
        return Utf16Bytes(m_text, m_encoding == Encoding::Utf16LE);
    // Decode sets this encoding only when given a code page, so m_codePage is not null here.
    case Encoding::CodePage:
        if (std::optional<QByteArray> bytes = LineBytes([this](QStringView text) { return m_codePage->Encode(text); }))
            return *bytes;
        // A text the code page cannot hold: the system's readers read UTF-16LE whole.
        return Utf16Bytes(m_text, true);
    case Encoding::Utf8WithMark:
        return QByteArray("\xEF\xBB\xBF") + *LineBytes(utf8);
    case Encoding::SingleByte:
        break;
    }
    return *LineBytes(utf8);
}

// Encodes the stretches between spans with encode and the spans as Latin-1. One stretch that fails
// gives nothing for the whole text, so that the caller can choose another encoding.
std::optional<QByteArray>
ProfileDocument::LineBytes(const std::function<std::optional<QByteArray>(QStringView)> &encode) const
{
    QByteArray result;
    const QStringView text(m_text);
    qsizetype position = 0;
    for (const Span &span : m_latin1Lines) {
        const std::optional<QByteArray> before = encode(text.mid(position, span.Start - position));
        if (!before)
            return std::nullopt;
        result += *before;
        result += text.mid(span.Start, span.Length).toLatin1();
        position = span.Start + span.Length;
    }
    const std::optional<QByteArray> rest = encode(text.mid(position));
    if (!rest)
        return std::nullopt;
    return result + *rest;
}

bool ProfileDocument::ChangesReadBackFrom(const QByteArray &bytes) const
{
    const std::optional<ProfileDocument> written = Parse(bytes, m_codePage);
    if (!written)
        return false;
    const QString absent(1, QChar(u'\0')); // no stored value can hold a NUL
    QSet<QString> checked;
    // Newest change first (clang 14 cannot compile std::views::reverse over a QList).
    for (auto change = m_changes.crbegin(); change != m_changes.crend(); ++change) { // NOLINT(modernize-loop-convert)
        // SetValue accepts no line break in either name, so different pairs cannot join to the
        // same string.
        const QString name = FoldedName(change->Section) + u'\n' + FoldedName(change->Key);
        // A later change replaced this one: after a=1 and then a=2 only 2 is compared.
        if (checked.contains(name))
            continue;
        checked.insert(name);
        if (written->Value(change->Section, change->Key, absent) != change->Value)
            return false;
    }
    return true;
}
