/*
 * Builds the tooltip by trying the fullest text first and falling back in steps. The complete list
 * is returned if it fits or no limit is given; otherwise a summary drops task lines from the end
 * until it fits. CutAfterWord is the last resort, applied to the summary's head alone.
 */
#include "core/history/TrayToolTip.h"

#include "core/translation/LangHelper.h"

#include <QTextBoundaryFinder>

#include <algorithm>

QString CutAfterWord(const QString &text, qsizetype maxLength)
{
    if (text.size() <= maxLength)
        return text;
    const QString ellipsis = QStringLiteral("\u2026");
    // The last word boundary that leaves room for the ellipsis: neither a word
    // nor a character made of two UTF-16 units is split.
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    // Stays 0 when even the first word is too long, which leaves the ellipsis alone. With "Alpha
    // beta gamma" and 11, the last boundary within 10 is 10, giving "Alpha beta…".
    qsizetype cut = 0;
    for (qsizetype at = words.toNextBoundary(); at > 0 && at <= maxLength - ellipsis.size(); at = words.toNextBoundary())
        cut = at;
    return text.left(cut).trimmed() + ellipsis;
}

QString TrayToolTip(const QString &head, const QList<TrayTaskLine> &tasks, const TrayToolTipWords &words,
                    std::optional<qsizetype> maxLength)
{
    QStringList lines{head};
    for (const TrayTaskLine &task : tasks)
        lines.append(task.Text);
    QString whole = lines.join(u'\n');
    if (!maxLength || whole.size() <= *maxLength)
        return whole;
    // Stable, so each group keeps its listed order; tasks that need nobody end up last and are
    // dropped first.
    QList<TrayTaskLine> byNeed = tasks;
    std::stable_partition(byNeed.begin(), byNeed.end(), [](const TrayTaskLine &task) { return task.NeedsUser; });
    QStringList needing;
    for (const TrayTaskLine &task : byNeed)
        if (task.NeedsUser)
            needing.append(QString::number(task.Slot));
    const qsizetype count = needing.isEmpty() ? byNeed.size() : needing.size();
    const QString &status = needing.isEmpty() ? (count == 1 ? words.NoneNeedsOne : words.NoneNeedsOther)
                                              : (count == 1 ? words.NeedYouOne : words.NeedYouOther);
    const QStringList summaryHead{
        head, FillIn(status, {needing.isEmpty() ? QString::number(count) : needing.join(words.SlotSeparator)})};
    // The most lines that fit whole, with the count of the others.
    for (qsizetype shown = byNeed.size() - 1; shown > 0; --shown) {
        QStringList summary = summaryHead;
        for (qsizetype line = 0; line < shown; ++line)
            summary.append(byNeed[line].Text);
        // At least 1, because the loop starts one below the full list: 5 tasks with 3 shown leave
        // 2.
        const qsizetype left = byNeed.size() - shown;
        summary.append(FillIn(left == 1 ? words.MoreOne : words.MoreOther, {QString::number(left)}));
        QString text = summary.join(u'\n');
        if (text.size() <= *maxLength)
            return text;
    }
    // Reached when not even one task line fits, or when there are fewer than two tasks.
    return CutAfterWord(summaryHead.join(u'\n'), *maxLength);
}
