/*
 * Words the notices shown to the user, in the language asked for. NoticeText sorts a task's
 * problems by outcome and writes a sentence with advice for each group, taking the reasons from
 * TellReason; the other functions each word a single situation. Texts that depend on a number go
 * through GetLangCount, which is given a singular and a plural form. Nothing is kept between
 * calls.
 */
#include "core/history/NoticeText.h"

#include "core/history/HistoryText.h"
#include "core/history/MoverReasons.h"
#include "core/translation/LangHelper.h"

#include <QStringList>

namespace {

// Names shown in a notice at most; the others are in Activity.
constexpr int NamesShown = 3;

QString Message(const QString &language, const char *key, const char *english)
{
    return GetLangMessage(language, QString::fromLatin1(key), QString::fromUtf8(english));
}

// The files' names, quoted, a few of them.
QString NamesOf(const QList<UserProblem> &problems, const QString &language)
{
    QStringList names;
    // first() must not be asked for more than the list holds, hence the smaller of the two
    // numbers. Five problems give three quoted names and then the ellipsis; three give no
    // ellipsis.
    for (const UserProblem &problem : problems.first(std::min<qsizetype>(NamesShown, problems.size())))
        names.append(FillIn(Message(language, "NoticeQuoted", "'%1'"), {ShownBytes(problem.Name)}));
    QString text = names.join(NoticeListSeparator(language));
    if (problems.size() > NamesShown)
        text += QStringLiteral(" \u2026");
    return text;
}

// What happened, then what the user can do.
QString Sentence(const QString &language, const QString &text, const QString &advice)
{
    return FillIn(Message(language, "NoticeWithAdvice", "%1 %2"), {text, advice});
}

} // namespace

// Each kind of outcome has its own list, so the sentences come in a fixed order, whatever the
// order of the problems: runs that failed, clashes, failed moves, unrecorded moves. They are
// joined by line breaks, and an empty list of problems gives an empty text.
QString NoticeText(int slot, const QList<UserProblem> &problems, const QString &language)
{
    QList<UserProblem> cannotRun, clashes, failed;
    bool unrecorded = false;
    for (const UserProblem &problem : problems) {
        switch (problem.Outcome) {
        case HistoryOutcome::RunFailed:
            cannotRun.append(problem);
            break;
        case HistoryOutcome::Clash:
            clashes.append(problem);
            break;
        case HistoryOutcome::Unrecorded:
            unrecorded = true;
            break;
        // Every outcome not named above is told as a file that could not be moved, so a new
        // outcome that means something else needs a case of its own.
        default:
            failed.append(problem);
            break;
        }
    }
    const QString task = QString::number(slot);
    QStringList sentences;
    // Each failed run gets its own sentence with its own reason, unlike the groups below, which
    // are counted and told in one.
    for (const UserProblem &problem : cannotRun) {
        const ReasonInWords reason = TellReason(problem.Reason, problem.ReasonCode, language);
        // The reason can come back without text, when none was recorded or it holds only a detail;
        // the sentence then ends after "cannot run" instead of showing an empty reason.
        const QString text = reason.Text.isEmpty()
                                 ? FillIn(Message(language, "NoticeCannotRunUnknown", "Task %1 cannot run."), {task})
                                 : FillIn(Message(language, "NoticeCannotRun", "Task %1 cannot run: %2."),
                                          {task, reason.Text});
        // A missing mover decides the advice before any folder does. Otherwise the number of
        // folders at fault picks the form: 2 gives "Mend the folders", while 1 gives "Mend the
        // folder", and so does 0, which is raised to 1 as a reason may blame no folder.
        sentences.append(Sentence(language, text,
                                  reason.MoverMissing
                                      ? Message(language, "NoticeReinstall", "Installing Tovrane again may mend this.")
                                      : GetLangCount(language, QStringLiteral("NoticeCheckTask"), std::max(1, reason.Folders),
                                                     QStringLiteral("Mend the folder, or change the task with Edit."),
                                                     QStringLiteral("Mend the folders, or change the task with Edit."))));
    }
    if (!clashes.isEmpty()) {
        const qsizetype count = clashes.size();
        // The singular form leaves out %2, the count, but the names stay %3 in both forms, so one
        // list of values serves both. The advice follows the same count.
        sentences.append(Sentence(
            language,
            FillIn(GetLangCount(language, QStringLiteral("NoticeClash"), count,
                                QStringLiteral("Task %1 left a file in its source folder: a different file of that name is "
                                               "already in the target folder (%3)."),
                                QStringLiteral("Task %1 left %2 files in its source folder: different files of those names "
                                               "are already in the target folder (%3).")),
                   {task, QString::number(count), NamesOf(clashes, language)}),
            GetLangCount(language, QStringLiteral("NoticeClashAdvice"), count,
                         QStringLiteral("Rename one of the two files, or have the task keep both with Edit."),
                         QStringLiteral("Rename one file of each pair, or have the task keep both with Edit."))));
    }
    if (!failed.isEmpty()) {
        const qsizetype count = failed.size();
        // Only the first failure's reason is told, and without its detail; the plural form says so
        // with "the first". The values keep their numbers in both forms: task, count, names,
        // reason.
        sentences.append(Sentence(language,
                                  FillIn(GetLangCount(language, QStringLiteral("NoticeFailed"), count,
                                                      QStringLiteral("Task %1 could not move a file (%3): %4."),
                                                      QStringLiteral("Task %1 could not move %2 files (%3); the first: %4.")),
                                         {task, QString::number(count), NamesOf(failed, language),
                                          TellReason(failed.first().Reason, failed.first().ReasonCode, language).Text}),
                                  Message(language, "NoticeSeeActivity", "Activity tells more.")));
    }
    // A flag is enough here, as the sentence names neither files nor a count: many such problems
    // still give one sentence.
    if (unrecorded)
        sentences.append(Sentence(
            language,
            FillIn(Message(language, "NoticeUnrecorded", "Task %1 moved files that the history could not record."), {task}),
            Message(language, "NoticeSeeActivity", "Activity tells more.")));
    return sentences.join(u'\n');
}

QString NoWatchesLeftText(int slot, const QString &folder, const QString &language)
{
    return FillIn(Message(language, "NoticeNoWatchesLeft",
                          "Task %1 now looks at its folder '%2' only every 30 seconds: the system has no folder watches "
                          "left, so files arrive later. Activity shows the command that raises the limit."),
                  {QString::number(slot), folder});
}

QString StuckRunText(int slot, qint64 processId, const QString &language)
{
    return FillIn(Message(language, "NoticeRunStuck",
                          "Task %1 has done nothing for two minutes: its mover (process %2) is stopped, or waits for "
                          "a folder that does not answer. The task does not run again until that mover ends."),
                  {QString::number(slot), QString::number(processId)});
}

QString HistoryTroubleText(HistoryTrouble trouble, const QString &language)
{
    // The switch has no default, so a compiler can warn when a trouble is added without a text.
    // WriteRefused leaves it for the text at the end, which also serves a value that no case
    // names. HistoryWorker does not send MovedAside through its Problem signal; it has a signal of
    // that name for it.
    switch (trouble) {
    case HistoryTrouble::MovedAside:
        return Message(language, "NoticeHistoryMovedAside",
                       "The history of moves was damaged. Tovrane kept the damaged file and started a new history; "
                       "your files are not affected. Activity shows what happens from now on.");
    case HistoryTrouble::Stuck:
        return Message(language, "NoticeHistoryStuck",
                       "The history of moves is damaged and cannot be replaced, so moves are not recorded. "
                       "Make sure the settings folder can be written to.");
    case HistoryTrouble::NotAFile:
        return Message(language, "NoticeHistoryNotAFile",
                       "The history of moves cannot be kept: History.sqlite in the settings folder is not a file (a "
                       "folder, say), so moves are not recorded. Remove it or rename it, and Tovrane starts a new "
                       "history.");
    case HistoryTrouble::WriteRefused:
        break;
    }
    return Message(language, "NoticeHistoryRefused",
                   "The history of moves could not record what was done. "
                   "Make sure the disk of the settings folder has room and can be written to.");
}

// Returns the sentence with %1 still in it, for the caller to fill. The count only picks the form,
// while %1 takes the list of task numbers: Gathered fills it with "2, 5" for two tasks, giving
// "Tasks 2, 5 need you; Activity tells more."
QString TasksNeedYouForm(qsizetype count, const QString &language)
{
    return GetLangCount(language, QStringLiteral("NoticeGatheredTasks"), count,
                        QStringLiteral("Task %1 needs you; Activity tells more."),
                        QStringLiteral("Tasks %1 need you; Activity tells more."));
}

// Shared by the file names in a notice and the task numbers in Gathered, so both lists are
// separated alike in a language.
QString NoticeListSeparator(const QString &language)
{
    return Message(language, "NoticeNameSeparator", ", ");
}
