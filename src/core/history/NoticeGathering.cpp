/*
 * Holds notices back for a short while and hands them out as one. Add notes the time of the first
 * and the last notice, TimeLeft works out the wait from both, and TakeDue joins the notices once
 * it is over and empties the list, so the next Add starts anew. No timer runs here: the caller has
 * to ask again.
 */
#include "core/history/NoticeGathering.h"

#include "core/history/NoticeText.h"
#include "core/translation/LangHelper.h"

#include <QStringList>

#include <algorithm>

void NoticeGathering::Add(const ShownNotice &notice)
{
    m_last = m_clock();
    if (m_notices.isEmpty())
        m_first = m_last;
    m_notices.append(notice);
}

std::optional<qint64> NoticeGathering::TimeLeft() const
{
    if (m_notices.isEmpty())
        return std::nullopt;
    // Notices at 0 and 1500 ms are due at 3500; with one arriving every second they are due at
    // 10000 all the same.
    const qint64 due = std::min(m_last + QuietMilliseconds, m_first + LongestWaitMilliseconds);
    return std::max<qint64>(0, due - m_clock());
}

std::optional<ShownNotice> NoticeGathering::TakeDue(const QString &language)
{
    // With nothing gathered the 1 stands for "not due", which keeps an empty list from Gathered,
    // whose first() needs an entry.
    if (TimeLeft().value_or(1) > 0)
        return std::nullopt;
    ShownNotice notice = Gathered(m_notices, language);
    m_notices.clear();
    return notice;
}

ShownNotice Gathered(const QList<ShownNotice> &notices, const QString &language)
{
    if (notices.size() == 1)
        return notices.first();
    ShownNotice gathered;
    QStringList taskSlots, texts;
    for (const ShownNotice &notice : notices) {
        gathered.Subjects += notice.Subjects;
        texts.append(notice.Text);
        // Slot 0 names no task, and a task with several notices counts once.
        for (const NoticeSubject &subject : notice.Subjects)
            if (subject.Slot > 0 && !taskSlots.contains(QString::number(subject.Slot)))
                taskSlots.append(QString::number(subject.Slot));
    }
    const bool oneTitle = std::all_of(notices.cbegin(), notices.cend(),
                                      [&](const ShownNotice &notice) { return notice.Title == notices.first().Title; });
    if (oneTitle || taskSlots.isEmpty()) {
        gathered.Title = notices.first().Title;
    } else {
        gathered.Title = FillIn(GetLangCount(language, QStringLiteral("NoticeGatheredTitle"), taskSlots.size(),
                                             QStringLiteral("Tovrane: %1 task needs you"),
                                             QStringLiteral("Tovrane: %1 tasks need you")),
                                {QString::number(taskSlots.size())});
        texts.prepend(FillIn(TasksNeedYouForm(taskSlots.size(), language), {taskSlots.join(NoticeListSeparator(language))}));
    }
    gathered.Text = texts.join(u'\n');
    return gathered;
}
