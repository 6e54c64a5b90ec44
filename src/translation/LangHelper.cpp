/*
 * Treats each entry ending in ".ini" in the program folder as a language named by the rest of its
 * file name. The lookups turn that name back into a path and read one value from the file.
 */
#include "translation/LangHelper.h"

#include "platform/ProfileFile.h"
#include "platform/ProgramFolder.h"

#include <QDir>

namespace {
const QString LanguageExtension = QStringLiteral(".ini");
}

QStringList GetLanguageList()
{
    QStringList names;
    try {
        const QDir folder(ProgramFolder());
        const QFileInfoList entries = folder.entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo &entry : entries) {
            const QString name = entry.fileName();
            // The extension matches in any case, so "Deutsch.INI" is listed as "Deutsch".
            if (name.endsWith(LanguageExtension, Qt::CaseInsensitive))
                names.append(name.left(name.size() - LanguageExtension.size()));
        }
    } catch (...) {
        // A failure midway gives an empty list rather than a partial one.
        names.clear();
    }
    return names;
}

QString LanguageFilePath(const QString &Language)
{
    QString path = ProgramFolder() + u'/' + Language + LanguageExtension;
    if (QFileInfo::exists(path))
        return path;
    // Listed from "Deutsch.INI", say: the name leads back to that entry.
    const QDir folder(ProgramFolder());
    const QStringList entries = folder.entryList({Language + u'*'}, QDir::AllEntries | QDir::Hidden | QDir::System |
                                                                        QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    // The pattern is only a rough filter. For "Deutsch" the length must be 7 + 4 = 11, which rules
    // out "Deutsch2.ini", and the language name must match in case.
    for (const QString &name : entries)
        if (name.size() == Language.size() + LanguageExtension.size() && name.startsWith(Language) &&
            name.endsWith(LanguageExtension, Qt::CaseInsensitive))
            return folder.filePath(name);
    // The path of a missing file is still returned; reading it yields the default.
    return path;
}

QString GetLangMessage(const QString &Language, const QString &Key, const QString &Default)
{
    const QString message = ProfileFile(LanguageFilePath(Language)).read(QStringLiteral("Messages"), Key, QString());
    // A message that is present but empty also falls back to Default.
    return message.isEmpty() ? Default : message;
}

QString GetLangText(const QString &Language, const QString &Key)
{
    return ProfileFile(LanguageFilePath(Language)).read(QStringLiteral("Translations"), Key, QString());
}
