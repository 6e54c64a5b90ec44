/*
 * Chooses the home page by language: the four listed Chinese names, matched exactly, get the
 * address with "/cn/" appended, and other names get the plain one.
 */
#include "translation/LanguageSelection.h"

#include <QStringList>

bool IsChineseLanguage(const QString &Language)
{
    static const QStringList chinese{QStringLiteral("简体中文"), QStringLiteral("中文简体"),
                                     QStringLiteral("繁体中文"), QStringLiteral("中文繁体")};
    return chinese.contains(Language, Qt::CaseSensitive);
}

QString HomePageUrl()
{
    return QStringLiteral(TOVRANE_HOME_PAGE_URL);
}

QString HomePageAddress(const QString &Language)
{
    return IsChineseLanguage(Language) ? HomePageUrl() + QStringLiteral("/cn/") : HomePageUrl();
}
