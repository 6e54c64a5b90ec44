#pragma once

#include <QString>
#include <QTime>

// The time of day as hours (24-hour clock), minutes and seconds, two digits
// each, joined by the system's time separator (':' when it names none).
QString MessageStamp(const QTime &time = QTime::currentTime());
