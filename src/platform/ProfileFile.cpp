/*
 * Reads an INI file by scanning its decoded text, and changes one by splitting the text into
 * lines, editing those and saving the whole again. Both directions pass through load, which checks
 * and decodes the file, and parseLine, which decides what a line means, so reading and writing
 * find a key by the same rules. The encoding found by decode travels in ProfileText to encode, and
 * each line end travels in Line, which is how untouched parts survive a rewrite.
 */
#include "platform/ProfileFile.h"

#include "platform/DurableFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringTokenizer>

#include <algorithm>

#include <optional>
#include <utility>

namespace {

enum class Encoding { Utf8, Utf8WithMark, Utf16LE, Utf16BE, Latin1 };

struct ProfileText {
    QString text;
    // A file that does not exist yet keeps this default and is created as UTF-8 without a mark.
    Encoding encoding = Encoding::Utf8;
};

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

// Removes only blanks and tabs: a no-break space, which QStringView::trimmed would strip, stays.
// The result is a view into s.
QStringView trimmedBlanks(QStringView s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isBlank(s[begin]))
        ++begin;
    while (end > begin && isBlank(s[end - 1]))
        --end;
    return s.mid(begin, end - begin);
}

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Decodes the bytes of a profile file, or nothing when they are not text.
std::optional<ProfileText> decode(const QByteArray &bytes)
{
    ProfileText result;
    auto decodeWith = [&](QStringConverter::Encoding encoding, qsizetype markLength) {
        // A stateless decoder counts a sequence cut off at the end of the data as an error.
        // Without that, a Latin-1 file ending in the byte E9 could pass as UTF-8.
        QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
        QString text = decoder(QByteArrayView(bytes).sliced(markLength));
        // The conversion runs when text is initialised, so the error flag must be asked for
        // afterwards.
        return std::pair{text, decoder.hasError()};
    };
    if (bytes.startsWith("\xFF\xFE")) {
        result.encoding = Encoding::Utf16LE;
        result.text = decodeWith(QStringConverter::Utf16LE, 2).first;
    } else if (bytes.startsWith("\xFE\xFF")) {
        result.encoding = Encoding::Utf16BE;
        result.text = decodeWith(QStringConverter::Utf16BE, 2).first;
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        result.encoding = Encoding::Utf8WithMark;
        result.text = decodeWith(QStringConverter::Utf8, 3).first;
    } else {
        auto [text, invalid] = decodeWith(QStringConverter::Utf8, 0);
        if (invalid) {
            // Each byte maps to one Latin-1 character, so this fallback cannot fail; binary data
            // is left to the NUL check.
            result.encoding = Encoding::Latin1;
            result.text = QString::fromLatin1(bytes);
        } else {
            result.text = std::move(text);
        }
    }
    // A NUL character never occurs in a text file; such a file is binary data.
    if (result.text.contains(QChar(u'\0')))
        return std::nullopt;
    return result;
}

QByteArray encode(const ProfileText &profile)
{
    switch (profile.encoding) {
    case Encoding::Utf16LE:
    case Encoding::Utf16BE: {
        const bool little = profile.encoding == Encoding::Utf16LE;
        QStringEncoder encoder(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        const QByteArray body = encoder.encode(profile.text);
        // The encoder writes no mark by default, so the two bytes that decode skipped are put back
        // here.
        return QByteArray(little ? "\xFF\xFE" : "\xFE\xFF", 2) + body;
    }
    case Encoding::Utf8WithMark:
        return QByteArray("\xEF\xBB\xBF") + profile.text.toUtf8();
    case Encoding::Latin1: {
        // Text that Latin-1 cannot hold turns the file into UTF-8 rather than losing characters.
        const bool fitsLatin1 = std::all_of(profile.text.begin(), profile.text.end(),
                                            [](QChar c) { return c.unicode() <= 0xFF; });
        return fitsLatin1 ? profile.text.toLatin1() : profile.text.toUtf8();
    }
    case Encoding::Utf8:
        break;
    }
    return profile.text.toUtf8();
}

enum class LineKind { Other, Section, Key };

// One line of the file, its end kept so that rewriting changes nothing else.
struct Line {
    QString content;
    QString end;
};

// The views point into the text given to parseLine and must not be used once that text changes or
// goes away.
struct ParsedLine {
    LineKind kind = LineKind::Other;
    QStringView name;
    QStringView value;
};

ParsedLine parseLine(QStringView content)
{
    const QStringView body = trimmedBlanks(content);
    if (body.startsWith(u'[')) {
        const qsizetype close = body.indexOf(u']');
        // "[Main] x" has its bracket at 5, so mid(1, 4) gives "Main"; without a closing bracket
        // the length -1 takes the rest of the line.
        return {LineKind::Section, trimmedBlanks(body.mid(1, close < 0 ? -1 : close - 1)), {}};
    }
    if (body.startsWith(u';'))
        return {};
    // The first '=' divides the line: "a=b=c" has the name "a" and the value "b=c".
    const qsizetype equals = body.indexOf(u'=');
    if (equals < 0)
        return {};
    QStringView value = trimmedBlanks(body.mid(equals + 1));
    // The size check keeps a lone quote from matching itself. Blanks were trimmed before this
    // step, so those inside the quotes remain.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return {LineKind::Key, trimmedBlanks(body.left(equals)), value};
}

QList<Line> splitLines(const QString &text)
{
    QList<Line> lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (text[i] != u'\n' && text[i] != u'\r')
            continue;
        // CRLF counts as one end: in "a\r\nb" the end at index 1 has length 2, and the next line
        // starts at 3.
        const qsizetype endLength = (text[i] == u'\r' && i + 1 < size && text[i + 1] == u'\n') ? 2 : 1;
        lines.append({text.mid(start, i - start), text.mid(i, endLength)});
        i += endLength - 1;
        start = i + 1;
    }
    // Text that ends in a line break yields no extra empty line; an unterminated rest is kept with
    // an empty end.
    if (start < size)
        lines.append({text.mid(start), QString()});
    return lines;
}

// The first line end found stands for the whole file, so lines added to a CRLF file also end in
// CRLF. Without any line end, LF is used.
QString lineEndStyle(const QList<Line> &lines)
{
    for (const Line &line : lines)
        if (!line.end.isEmpty())
            return line.end;
    return QStringLiteral("\n");
}

bool holdsLineBreakOrNul(const QString &text)
{
    return text.contains(u'\n') || text.contains(u'\r') || text.contains(QChar(u'\0'));
}

enum class LoadStatus { Absent, Loaded, Unusable };

// Loads the file at path; Absent when there is none, Unusable when it is not a
// regular text file of sensible size.
LoadStatus load(const QString &path, ProfileText &profile)
{
    const QFileInfo info(path);
    // exists() follows links, so a link whose target is missing lands here and is told apart from
    // a plain missing file.
    if (!info.exists())
        return info.isSymLink() ? LoadStatus::Unusable : LoadStatus::Absent;
    if (!info.isFile() || info.size() > ProfileFile::MaxFileSize)
        return LoadStatus::Unusable;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return LoadStatus::Unusable;
    // Asking for one byte above the limit catches a file that grew after the size check or reports
    // too small a size.
    const QByteArray bytes = file.read(ProfileFile::MaxFileSize + 1);
    if (bytes.size() > ProfileFile::MaxFileSize)
        return LoadStatus::Unusable;
    std::optional<ProfileText> decoded = decode(bytes);
    if (!decoded)
        return LoadStatus::Unusable;
    profile = std::move(*decoded);
    return LoadStatus::Loaded;
}

// Sets one value in the lines, creating section and key as needed.
void applyValue(QList<Line> &lines, const ProfileValue &entry, const QString &lineEnd)
{
    const QString newKeyLine = entry.Key + u'=' + entry.Value;
    auto terminateLine = [&](qsizetype index) {
        if (lines[index].end.isEmpty())
            lines[index].end = lineEnd;
    };
    // Only the first section of this name is used, as in read; a key put into a later duplicate
    // would not be found there.
    qsizetype sectionIndex = -1;
    for (qsizetype i = 0; i < lines.size() && sectionIndex < 0; ++i) {
        const ParsedLine parsed = parseLine(lines[i].content);
        if (parsed.kind == LineKind::Section && sameName(parsed.name, entry.Section))
            sectionIndex = i;
    }
    if (sectionIndex < 0) {
        // Without an end, the old last line would run together with the new section header.
        if (!lines.isEmpty())
            terminateLine(lines.size() - 1);
        lines.append({u'[' + entry.Section + u']', lineEnd});
        lines.append({newKeyLine, lineEnd});
        return;
    }
    // Starting at the header puts the first key of an empty section directly below it. Otherwise
    // the new key follows the last one, ahead of any blank lines and comments that trail the
    // section.
    qsizetype lastKeyIndex = sectionIndex;
    for (qsizetype i = sectionIndex + 1; i < lines.size(); ++i) {
        const ParsedLine parsed = parseLine(lines[i].content);
        if (parsed.kind == LineKind::Section)
            break;
        if (parsed.kind != LineKind::Key)
            continue;
        if (sameName(parsed.name, entry.Key)) {
            QString &content = lines[i].content;
            // Keeps the name as spelled in the file, up to and including '=': setting "y" turns
            // "Name = x" into "Name =y".
            content = content.left(content.indexOf(u'=') + 1) + entry.Value;
            return;
        }
        lastKeyIndex = i;
    }
    // The line above may be the last of the file and lack an end, which would glue the new key to
    // it.
    terminateLine(lastKeyIndex);
    lines.insert(lastKeyIndex + 1, {newKeyLine, lineEnd});
}

bool isReadOnly(const QFileInfo &info)
{
    // Checked on the mode bits too: the superuser passes every access check,
    // yet a file nobody may write is meant to stay as it is.
    constexpr auto anyWrite = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    // The second test covers a file that others may write but this user may not. It matters
    // because replacing a file needs rights on the folder, not on the file itself.
    return !(info.permissions() & anyWrite) || !info.isWritable();
}

} // namespace

ProfileFile::ProfileFile(QString path) : m_path(std::move(path)) {}

// Length counts UTF-16 units, so a character outside the basic plane takes two: 2047 units pass,
// 2048 do not.
bool ProfileFile::CanStoreValue(const QString &value)
{
    return !holdsLineBreakOrNul(value) && value.size() <= MaxValueLength;
}

QString ProfileFile::read(const QString &section, const QString &key, const QString &defaultValue) const
{
    ProfileText profile;
    if (load(m_path, profile) != LoadStatus::Loaded)
        return defaultValue;
    bool inSection = false;
    bool sectionSeen = false;
    for (const QStringView content : QStringTokenizer(profile.text, u'\n')) {
        // Lines are split again below for CR-only files; a CRLF leaves a trailing CR here.
        for (const QStringView line : QStringTokenizer(content, u'\r')) {
            const ParsedLine parsed = parseLine(line);
            if (parsed.kind == LineKind::Section) {
                // The next header after the matching section ends the search, even if it repeats
                // the same name.
                if (sectionSeen)
                    return defaultValue;
                inSection = sameName(parsed.name, section);
                sectionSeen = inSection;
            } else if (inSection && parsed.kind == LineKind::Key && sameName(parsed.name, key)) {
                // A key that is present but empty gives the empty text, not defaultValue. The copy
                // is needed because the view points into the local profile.
                return parsed.value.left(MaxValueLength).toString();
            }
        }
    }
    return defaultValue;
}

bool ProfileFile::write(const QString &section, const QString &key, const QString &value)
{
    return writeAll({{section, key, value}});
}

bool ProfileFile::writeAll(const QList<ProfileValue> &values)
{
    // All entries are checked before the file is touched, so one bad entry refuses the whole list.
    for (const ProfileValue &entry : values)
        if (holdsLineBreakOrNul(entry.Section) || holdsLineBreakOrNul(entry.Key) || !CanStoreValue(entry.Value))
            return false;

    // A symbolic link is written through to the file it names.
    const QFileInfo linkInfo(m_path);
    // From here on the checks, permissions and saving concern the target. If a link names a
    // missing file, that file is created.
    const QString target = linkInfo.isSymLink() ? linkInfo.symLinkTarget() : m_path;
    const QFileInfo info(target);
    ProfileText profile;
    const LoadStatus status = load(target, profile);
    if (status == LoadStatus::Unusable || (status == LoadStatus::Loaded && isReadOnly(info)))
        return false;

    QList<Line> lines = splitLines(profile.text);
    const QString lineEnd = lineEndStyle(lines);
    // Entries apply in order, so a later one for the same key wins, and a section created by one
    // entry is found by the next.
    for (const ProfileValue &entry : values)
        applyValue(lines, entry, lineEnd);
    profile.text.clear();
    for (const Line &line : std::as_const(lines))
        profile.text += line.content + line.end;

    // QSaveFile collects the data in a temporary file that replaces the target only on commit;
    // returning earlier discards it and leaves the old file in place.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (status == LoadStatus::Loaded)
        file.setPermissions(info.permissions());
    const QByteArray bytes = encode(profile);
    if (file.write(bytes) != bytes.size() || !file.commit())
        return false;
    SyncFolderOf(target);
    return true;
}
