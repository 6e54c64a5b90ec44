#pragma once

#include <QString>

// The language every start begins with.
inline const QString DefaultLanguage = QStringLiteral("English");

// True for exactly the four names of the Chinese languages.
bool IsChineseLanguage(const QString &language);
// The project's home page, without a trailing '/'.
QString HomePageUrl();
// The home page in the variant for the language: "/cn/" appended for Chinese.
QString HomePageAddress(const QString &language);
