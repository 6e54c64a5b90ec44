#pragma once

#include <QString>
#include <QStringList>

// The language names offered: every entry of the program folder whose name
// ends in ".ini" (any case, any kind), without that extension, sorted by name
// without regard to case.
QStringList GetLanguageList();
// The language file of a language: program folder, name, ".ini" (the entry
// listed for the name, whatever the case of its extension).
QString LanguageFilePath(const QString &language);
// The "Messages" entry key, or defaultValue when it is empty or absent.
QString GetLangMessage(const QString &language, const QString &key, const QString &defaultValue);
// The form of a message that tells a count, for the caller to fill in. The
// file holds its forms as "key.One" (a count of 1) and "key.Other" (every
// other count); a language without plural forms, Chinese say, gives
// "key.Other" alone, which then serves a count of 1 as well. Where the file
// gives neither, english's form for the count.
QString GetLangCount(const QString &language, const QString &key, qint64 count, const QString &englishOne,
                     const QString &englishOther);
// The text with each %N (1 to 9) replaced by values[N - 1], in one pass: a
// language's text may leave a value out or place the values in another
// order, and a value that holds "%2" stays as it is.
QString FillIn(const QString &text, const QStringList &values);
// The "Translations" entry key, or the empty text.
QString GetLangText(const QString &language, const QString &key);

// Messages that tell a failed change of the settings file, and their defaults.
inline const QString SaveFailedKey = QStringLiteral("SaveFailed");
inline const QString SaveFailedDefault = QStringLiteral("Not saved: Config.ini cannot be written!");
