#pragma once

#include <QList>
#include <QString>

#include <optional>

// One listed task's line in the tray's tooltip, and whether its last run
// needs the user.
struct TrayTaskLine {
    QString Text;
    bool NeedsUser = false;
};

// The tray's tooltip: the head (the program's name and the countdown), then
// one line per task, joined by line breaks. Where the tray shows at most
// maxLength characters, it is summarised to fit: the lines of the tasks that
// need the user first, then the others, as many as fit whole, and a last line
// that counts the tasks left out (moreOne for one, moreOther for more, with
// %1 for the count). A text that fits no other way is cut after a word.
QString TrayToolTip(const QString &head, const QList<TrayTaskLine> &tasks, const QString &moreOne, const QString &moreOther,
                    std::optional<qsizetype> maxLength);

// The text cut after its last word that fits in maxLength characters with an
// ellipsis; the text itself where it fits.
QString CutAfterWord(const QString &text, qsizetype maxLength);
