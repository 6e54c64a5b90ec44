/*
 * Recognises the Chinese language names by exact match and chooses the home page variant from
 * that. The base address comes from the macro TOVRANE_HOME_PAGE_URL, which must be a string
 * literal at compile time.
 */
#include "core/translation/LanguageSelection.h"

#include <QStringList>

bool IsChineseLanguage(const QString &language)
{
    static const QStringList chinese{QStringLiteral("简体中文"), QStringLiteral("中文简体"), QStringLiteral("繁体中文"),
                                     QStringLiteral("中文繁体")};
    return chinese.contains(language, Qt::CaseSensitive);
}

QString HomePageUrl()
{
    return QStringLiteral(TOVRANE_HOME_PAGE_URL);
}

QString HomePageAddress(const QString &language)
{
    return IsChineseLanguage(language) ? HomePageUrl() + QStringLiteral("/cn/") : HomePageUrl();
}
