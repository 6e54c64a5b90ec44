/*
 * Makes and recognises the names of temporary files. Both sides build on TemporaryPrefix and
 * RandomDigits, so the clean-up matches the form the writer uses.
 */
#include "core/platform/FileReplace.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {

// ".<name>.tmp-" followed by this many lower-case hexadecimal digits.
constexpr qsizetype RandomDigits = 12;

QString TemporaryPrefix(const QString &fileName)
{
    return u'.' + fileName + QStringLiteral(".tmp-");
}

} // namespace

QString NewTemporaryNameFor(const QString &fileName)
{
    // Shifting 64 bits by 16 leaves 48, at most 12 hexadecimal digits; smaller numbers are padded,
    // abc becoming 000000000abc.
    return TemporaryPrefix(fileName) +
           QString::number(QRandomGenerator::global()->generate64() >> 16, 16).rightJustified(RandomDigits, u'0');
}

bool IsTemporaryNameFor(const QString &name, const QString &fileName)
{
    const QString prefix = TemporaryPrefix(fileName);
    if (name.size() != prefix.size() + RandomDigits || !name.startsWith(prefix))
        return false;
    for (qsizetype i = prefix.size(); i < name.size(); ++i)
        if (!((name[i] >= u'0' && name[i] <= u'9') || (name[i] >= u'a' && name[i] <= u'f')))
            return false;
    return true;
}

void RemoveLeftoverTemporaries(const QString &path)
{
    const QFileInfo info(path);
    QDir folder = info.absoluteDir();
    const QString prefix = TemporaryPrefix(info.fileName());
    // Hidden is needed because the names begin with a dot. The pattern only narrows the list:
    // ".a.tmp-old" matches it for the file "a", but fails the exact check and stays.
    for (const QFileInfo &entry : folder.entryInfoList({prefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System))
        if (IsTemporaryNameFor(entry.fileName(), info.fileName()) && !entry.isSymLink())
            folder.remove(entry.fileName());
}
