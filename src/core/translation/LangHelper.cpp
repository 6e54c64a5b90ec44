/*
 * Finds the language files beside the program and reads texts from them. A name from
 * GetLanguageList is turned back into a path by LanguageFilePath, on which the message and text
 * readers build. GetLangCount chooses a plural form through GetLangMessage, and FillIn then puts
 * the values into a finished text. Nothing is kept between calls: each one works out the path
 * anew.
 */
#include "core/translation/LangHelper.h"

#include "core/platform/ProfileFile.h"
#include "core/platform/ProgramFolder.h"

#include <QDir>

namespace {
const QString LanguageExtension = QStringLiteral(".ini");
}

QStringList GetLanguageList()
{
    QStringList names;
    try {
        const QDir folder(ProgramFolder());
        // On Unix, System brings in broken links and special files, which the other flags leave
        // out.
        const QFileInfoList entries = folder.entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo &entry : entries) {
            const QString name = entry.fileName();
            if (name.endsWith(LanguageExtension, Qt::CaseInsensitive))
                names.append(name.left(name.size() - LanguageExtension.size()));
        }
    } catch (...) {
        // A failure halfway gives an empty list, not a partial one.
        names.clear();
    }
    return names;
}

QString LanguageFilePath(const QString &language)
{
    QString path = ProgramFolder() + u'/' + language + LanguageExtension;
    if (QFileInfo::exists(path))
        return path;
    // Listed from "Deutsch.INI", say: the name leads back to that entry.
    const QDir folder(ProgramFolder());
    // The pattern only narrows the listing. For "Deutsch" it also finds "Deutsch2.ini", which the
    // length check drops: 12 characters against 7 + 4 = 11.
    const QStringList entries = folder.entryList({language + u'*'},
                                                 QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                 QDir::Name | QDir::IgnoreCase);
    for (const QString &name : entries)
        if (name.size() == language.size() + LanguageExtension.size() && name.startsWith(language) &&
            name.endsWith(LanguageExtension, Qt::CaseInsensitive))
            return folder.filePath(name);
    // With no match the plain path is returned, so a result does not prove that the file exists.
    return path;
}

QString GetLangMessage(const QString &language, const QString &key, const QString &defaultValue)
{
    const QString message = ProfileFile(LanguageFilePath(language)).Read(QStringLiteral("Messages"), key, QString());
    return message.isEmpty() ? defaultValue : message;
}

QString GetLangCount(const QString &language, const QString &key, qint64 count, const QString &englishOne,
                     const QString &englishOther)
{
    // The empty default marks a form that the file lacks, so the next one can be tried before the
    // English text.
    const QString other = GetLangMessage(language, key + QStringLiteral(".Other"), QString());
    const QString one = count == 1 ? GetLangMessage(language, key + QStringLiteral(".One"), QString()) : QString();
    return !one.isEmpty() ? one : !other.isEmpty() ? other : count == 1 ? englishOne : englishOther;
}

QString FillIn(const QString &text, const QStringList &values)
{
    QString filled;
    filled.reserve(text.size());
    for (qsizetype at = 0; at < text.size(); ++at) {
        // "%2 of %1" with the values 5 and 3 gives "3 of 5". With two values, "%0" and "%3" stay
        // as written, and "%12" is "%1" followed by a 2.
        const int number = at + 1 < text.size() ? text[at + 1].digitValue() : -1;
        if (text[at] == u'%' && number >= 1 && number <= values.size()) {
            filled += values[number - 1];
            // Steps over the digit as well; the inserted value itself is never scanned.
            ++at;
        } else {
            filled += text[at];
        }
    }
    return filled;
}

QString GetLangText(const QString &language, const QString &key)
{
    return ProfileFile(LanguageFilePath(language)).Read(QStringLiteral("Translations"), key, QString());
}
