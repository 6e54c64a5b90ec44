#pragma once

#include <QList>
#include <QString>

// One value of an INI file, addressed by section and key.
struct ProfileValue {
    QString Section;
    QString Key;
    QString Value;
};

// Reads and writes single values of an INI ("profile") file. Every call opens
// the file afresh and holds nothing afterwards, so a change made by another
// process or by hand is seen by the next call.
//
// Reading: section and key names match without regard to case; blanks and tabs
// around names and values are ignored; one matching pair of outer quotes around
// a value is removed; a line whose first non-blank character is ';' is a
// comment; the first occurrence of a section and of a key wins; CRLF, LF and CR
// line ends all read; a value is cut to its first MaxValueLength characters.
// The encoding is taken from the byte-order mark (UTF-16LE, UTF-16BE, UTF-8);
// without one the text is UTF-8, or Latin-1 when it is not valid UTF-8.
//
// Writing keeps every other line, the encoding and the line-end style, and
// replaces the file atomically: a reader sees the old file or the new one.
class ProfileFile {
public:
    static constexpr qsizetype MaxValueLength = 2047;
    // Larger files are not settings or language files; they are neither parsed nor rewritten.
    static constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

    explicit ProfileFile(QString path);

    // True when a value can be written and read back whole: it holds no line
    // break or NUL and is at most MaxValueLength characters long.
    static bool CanStoreValue(const QString &value);

    // The value of Key in Section, or Default when the file, the section or
    // the key is absent or the file cannot be read as text.
    QString read(const QString &section, const QString &key, const QString &defaultValue) const;

    // Writes one value. False, with nothing changed, when the value cannot be
    // written (see writeAll).
    bool write(const QString &section, const QString &key, const QString &value);

    // Writes several values as one replacement of the file: all of them or none.
    // False, with nothing changed, when the folder is missing or not writable,
    // the file is read-only or not a text file, or a section, key or value
    // holds a line break or NUL.
    bool writeAll(const QList<ProfileValue> &values);

private:
    QString m_path;
};
