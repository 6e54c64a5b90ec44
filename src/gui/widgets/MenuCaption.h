#pragma once

#include <QAction>
#include <QString>

// Menu captions are shown exactly as written: an '&' is a character, never
// the mark of an access key.
inline QString MenuCaption(const QAction *action)
{
    return action->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
}

inline void SetMenuCaption(QAction *action, const QString &caption)
{
    action->setText(QString(caption).replace(u'&', QStringLiteral("&&")));
}
