/*
 * Turns what the history recorder reports, and the stuck runs and settings problems that callers
 * tell of, into desktop notices. Each source builds a subject, a title and a text for Notify,
 * which hands them to the channel; where there is no channel, or it answers without an id,
 * ShowThroughFallback takes over. A fallback that shows only its latest notice is fed through
 * m_gathering and a single-shot timer. Clicks go the other way: the subject is looked up, by id
 * for the channel or in m_fallbackSubjects, and sent out with Clicked.
 */
#include "core/history/DesktopNotices.h"

#include "core/history/HistoryRecorder.h"
#include "core/history/NoticeText.h"
#include "core/translation/ChosenLanguage.h"
#include "core/translation/LangHelper.h"
#include "core/translation/SettingsProblemText.h"

// history and language are kept by reference, and the tracker's two callbacks read and write
// announced problems through history, so both must outlive this object.
DesktopNotices::DesktopNotices(HistoryRecorder &history, const ChosenLanguage &language,
                               std::unique_ptr<NoticeChannel> channel, QObject *parent)
    : QObject(parent), m_history(history), m_language(language), m_channel(std::move(channel)),
      m_tracker([&history](qint64 task) { return history.Store().AnnouncedProblems(task); },
                [&history](qint64 task, const QList<UserProblem> &problems) { history.RememberAnnounced(task, problems); })
{
    connect(&history, &HistoryRecorder::RunRecorded, this, &DesktopNotices::OnRunRecorded);
    connect(&history, &HistoryRecorder::WatchTroubleRecorded, this, &DesktopNotices::OnWatchTrouble);
    // In plain words; what the system said goes to the log.
    connect(&history, &HistoryRecorder::HistoryProblem, this, [this](HistoryTrouble trouble) {
        const QString shownIn = m_language.Name();
        Notify({}, GetLangMessage(shownIn, QStringLiteral("NoticeHistoryTitle"), QStringLiteral("Tovrane: the history")),
               HistoryTroubleText(trouble, shownIn));
    });
    // Single shot, as ShowGathered starts the timer again itself while notices are still held
    // back.
    m_gatheringTimer.setSingleShot(true);
    connect(&m_gatheringTimer, &QTimer::timeout, this, &DesktopNotices::ShowGathered);
    if (m_channel)
        connect(m_channel.get(), &NoticeChannel::Clicked, this, [this](uint id) {
            // An id with no entry, such as one from another program's notice, is passed over.
            const auto found = m_subjectOfNotice.constFind(id);
            if (found != m_subjectOfNotice.cend())
                emit Clicked(found->Task, found->Problem);
        });
}

void DesktopNotices::TellStuckRun(const TaskRecord &task, qint64 processId)
{
    // The task as the history holds it, where its folders are written as the mover writes them.
    Notify({task.Slot, m_history.Store().TaskIdOf(task), {}}, TitleOf(task),
           StuckRunText(task.Slot, processId, m_language.Name()));
}

QString DesktopNotices::TitleOf(const TaskRecord &task) const
{
    return FillIn(
        GetLangMessage(m_language.Name(), QStringLiteral("NoticeTitle"), QStringLiteral("Tovrane: task %1 needs you")),
        {QString::number(task.Slot)});
}

void DesktopNotices::OnRunRecorded(const TaskRecord &task, const RunSummary &run)
{
    const QList<UserProblem> problems = m_tracker.NewProblems(task, run);
    if (problems.isEmpty())
        return;
    // The run's own task: the history keeps a folder given relative to the settings folder as a full path.
    Notify({task.Slot, run.Task, problems.first()}, TitleOf(task), NoticeText(task.Slot, problems, m_language.Name()));
}

void DesktopNotices::OnWatchTrouble(const TaskRecord &task, WatchTrouble trouble, qint64 historyTask, const UserProblem &note)
{
    // Lost events mend themselves at once: Activity's note is enough.
    if (trouble != WatchTrouble::NoWatchesLeft)
        return;
    Notify({task.Slot, historyTask, note}, TitleOf(task), NoWatchesLeftText(task.Slot, task.From, m_language.Name()));
}

void DesktopNotices::Notify(const NoticeSubject &subject, const QString &title, const QString &text)
{
    // The callback may run after Notify has returned, when the references are gone, so it holds
    // this copy.
    const ShownNotice notice{title, text, {subject}};
    if (!m_channel) {
        ShowThroughFallback(notice);
        return;
    }
    const QString actionLabel = GetLangMessage(m_language.Name(), QStringLiteral("ActivityTitle"),
                                               QStringLiteral("Activity"));
    m_channel->Send(title, text, actionLabel, [this, notice](std::optional<uint> id) {
        if (!id) {
            ShowThroughFallback(notice);
            return;
        }
        // Kept for the click that may follow; insert replaces an older subject if the service
        // gives out the same id again.
        m_subjectOfNotice.insert(*id, notice.Subjects.first());
        emit Delivered(true);
    });
}

void DesktopNotices::ShowThroughFallback(const ShownNotice &notice)
{
    if (m_fallbackShows == FallbackShows::Latest) {
        m_gathering.Add(notice);
        ShowGathered();
        return;
    }
    // The subjects change only when the fallback says it showed the notice, so a click keeps
    // matching the last one shown.
    if (m_fallback && m_fallback(notice.Title, notice.Text))
        m_fallbackSubjects = notice.Subjects;
    emit Delivered(false);
}

void DesktopNotices::ShowGathered()
{
    if (const std::optional<ShownNotice> notice = m_gathering.TakeDue(m_language.Name())) {
        if (m_fallback && m_fallback(notice->Title, notice->Text))
            m_fallbackSubjects = notice->Subjects;
        emit Delivered(false);
    }
    // Something is still held back: starting a running timer again replaces its time with the new
    // one.
    if (const std::optional<qint64> left = m_gathering.TimeLeft())
        m_gatheringTimer.start(std::chrono::milliseconds(*left));
}

void DesktopNotices::FallbackClicked()
{
    // The history's own trouble has no task to show.
    QList<qint64> tasks;
    // Subjects with tasks 0, 7 and 7 give one task, and Clicked carries 7; with 7 and 9 it carries
    // 0, along with the problem of the first subject that has a task.
    for (const NoticeSubject &subject : m_fallbackSubjects)
        if (subject.Task != 0 && !tasks.contains(subject.Task))
            tasks.append(subject.Task);
    if (tasks.isEmpty())
        return;
    // This finds a subject, as tasks is not empty here, so first can be read without a check
    // against the end.
    const auto first = std::find_if(m_fallbackSubjects.cbegin(), m_fallbackSubjects.cend(),
                                    [](const NoticeSubject &subject) { return subject.Task != 0; });
    emit Clicked(tasks.size() == 1 ? tasks.first() : 0, first->Problem);
}

void DesktopNotices::NotifySettingsProblem(const ProfileReadProblem &problem)
{
    const QString shownIn = m_language.Name();
    const QString text = SettingsProblemText(problem, shownIn);
    if (!text.isEmpty())
        Notify({}, GetLangMessage(shownIn, QStringLiteral("NoticeSettingsTitle"), QStringLiteral("Tovrane: the settings")),
               text);
}
