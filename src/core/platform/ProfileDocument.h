#pragma once

#include "core/platform/ProfileCodePage.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One value of an INI file, addressed by section and key.
struct ProfileValue {
    QString Section;
    QString Key;
    QString Value;
};

// The text of an INI ("profile") file, parsed once: values are looked up and
// set in memory, and the bytes of the whole file come back with every line
// that no change touched exactly as it was.
//
// Reading: section and key names match without regard to case; blanks and tabs
// around names and values are ignored; one matching pair of outer quotes around
// a value is removed; a line whose first non-blank character is ';' is a
// comment; the first occurrence of a section and of a key wins; CRLF, LF and CR
// line ends all read; a value is cut to its first MaxValueLength characters.
// A NUL character ends the section name, key or value it is in, as Windows'
// own reader has it: the rest of that line is not read, every other line is.
// The encoding is taken from the byte-order mark (UTF-16LE, UTF-16BE, UTF-8).
// Without one, a file is read as the system's own profile functions read it:
// on a system with a code page (ProfileCodePage) in that code page, unless it is
// valid UTF-8 beyond ASCII, which only an earlier version of this reader wrote;
// elsewhere, and after a UTF-8 mark, each line is UTF-8, or Latin-1 when it is
// not valid UTF-8. A line the code page cannot have written is kept byte for
// byte, as a Latin-1 line is.
//
// Writing: a value that reading would change (blanks or tabs around it, or a
// pair of outer quotes) is written inside one pair of double quotes, which
// reading removes again. A changed or new line is written in the file's
// encoding; in a file of single-byte lines a line that was Latin-1 (or a new
// line of a file whose other lines are Latin-1) stays Latin-1 where that reads
// back the same, and is UTF-8 otherwise. A file in a code page that cannot
// hold a text becomes UTF-16LE with a mark, which the system's readers read
// whole. The line-end style is the file's own. A new file is UTF-16LE with a
// mark and CRLF on a system with a code page, so that it reads right whatever
// the code page; elsewhere UTF-8 and LF.
class ProfileDocument {
public:
    static constexpr qsizetype MaxValueLength = 2047;
    // Larger files are not settings or language files; they are neither parsed nor rewritten.
    static constexpr qsizetype MaxFileSize = qsizetype{16} * 1024 * 1024;

    // An empty document, as for an absent file, to be written as a new file of
    // this system, or of one whose code page is given (null: one without).
    ProfileDocument() : ProfileDocument(SystemCodePage()) {}
    explicit ProfileDocument(const ProfileCodePage *codePage);
    // The document of a file's bytes; nothing when they are larger than MaxFileSize.
    static std::optional<ProfileDocument> Parse(const QByteArray &bytes, const ProfileCodePage *codePage = SystemCodePage());
    // The first line (from 1) that holds a NUL character; 0 when none does.
    qsizetype FirstNulLine() const { return m_firstNulLine; }

    // True when a value can be written and read back whole: it holds no line
    // break or NUL and is at most MaxValueLength characters long.
    static bool CanStoreValue(const QString &value);

    // The value of key in section, or defaultValue when either is absent.
    QString Value(const QString &section, const QString &key, const QString &defaultValue) const;
    // Sets a value, creating the section (at the end) and the key (after the
    // section's last key) as needed. A section, key or value that could not be
    // read back whole marks the document refused: it must not be written.
    void SetValue(const ProfileValue &entry);
    bool Refused() const { return m_refused; }
    // True when bytes are a document in which every value set since parsing
    // reads back as it was set (the last one of each key), and not too large.
    bool ChangesReadBackFrom(const QByteArray &bytes) const;

    QByteArray Bytes() const;

private:
    // SingleByte: UTF-8 and Latin-1 lines; CodePage: the system's code page.
    enum class Encoding { SingleByte, CodePage, Utf8WithMark, Utf16LE, Utf16BE };
    // A line whose content is kept in Latin-1, byte for byte: [start, start + length) of m_text.
    struct Span {
        qsizetype Start;
        qsizetype Length;
    };

    static std::optional<ProfileDocument> Decode(const QByteArray &bytes, const ProfileCodePage *codePage);
    // The text's bytes, each line outside the Latin-1 ones encoded with encode;
    // nothing when encode cannot encode one.
    std::optional<QByteArray> LineBytes(const std::function<std::optional<QByteArray>(QStringView)> &encode) const;
    void IndexSections();
    void AddSection(QStringView name, qsizetype header);
    qsizetype SectionIndex(const QString &name) const;
    qsizetype SectionEnd(qsizetype index) const;
    // Inserts whole lines at position, which is a line start unless it is the
    // end of an unterminated last line.
    void InsertLines(qsizetype position, bool atLineStart, const QStringList &lines);
    // Replaces [from, to) of the line that starts at lineStart.
    void ReplaceInLine(qsizetype lineStart, qsizetype from, qsizetype to, const QString &text);
    // Decides whether a new or changed line is written in Latin-1 or UTF-8.
    void SettleLineEncoding(Span line, bool wasLatin1);

    const ProfileCodePage *m_codePage;
    Encoding m_encoding;
    QString m_text;
    QString m_lineEnd;
    bool m_hasCarriageReturns = false;
    QList<Span> m_latin1Lines;
    // Lines of a single-byte file that need more than ASCII but are valid UTF-8.
    bool m_hasUtf8Lines = false;
    QList<qsizetype> m_sectionHeaders;        // where each section's header line starts, in file order
    QHash<QString, qsizetype> m_firstSection; // folded name -> index in m_sectionHeaders
    QList<ProfileValue> m_changes;
    bool m_refused = false;
    qsizetype m_firstNulLine = 0;
};
