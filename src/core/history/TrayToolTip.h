#pragma once

#include <QList>
#include <QString>

#include <optional>

// One listed task's line in the tray's tooltip: its slot, the line, and
// whether its last run needs the user.
struct TrayTaskLine {
    int Slot = 0;
    QString Text;
    bool NeedsUser = false;
};

// The words of a summarised tooltip, each in a count's two forms (one, more)
// with %1 for the count or the slots.
struct TrayToolTipWords {
    QString NeedYouOne, NeedYouOther;     // the slots of the tasks that need the user
    QString NoneNeedsOne, NoneNeedsOther; // the number of tasks, none of which does
    QString MoreOne, MoreOther;           // the number of tasks whose lines are left out
    QString SlotSeparator;
};

// The tray's tooltip: the head (the program's name and the countdown), then
// one line per task, joined by line breaks. Where the tray shows at most
// maxLength characters, it is summarised to fit: the head, a line that names
// the tasks that need the user (or says that none does), the lines of the
// tasks that need the user first, then the others, as many as fit whole, and
// a last line that counts the tasks left out. Cut after a word where nothing
// else fits.
QString TrayToolTip(const QString &head, const QList<TrayTaskLine> &tasks, const TrayToolTipWords &words,
                    std::optional<qsizetype> maxLength);

// The text cut after its last word that fits in maxLength characters with an
// ellipsis; the text itself where it fits.
QString CutAfterWord(const QString &text, qsizetype maxLength);
