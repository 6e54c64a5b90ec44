/*
 * Translates between request lines, JSON answers and calls on the scheduler, for both ends of the
 * link. AnswerScheduleRequest splits a line into words, acts on the scheduler and answers with an
 * object that holds ok; ParseScheduleState turns the answer to a state request back into tasks and
 * watch modes. TaskObject and TaskOf mirror each other key by key, so a field added to one has to
 * be added to the other.
 */
#include "core/scheduling/ScheduleRequests.h"

#include "core/scheduling/Scheduler.h"
#include "core/settings/BackgroundSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QByteArray Line(const QJsonObject &object)
{
    // Compact output has no line breaks, and those inside strings become escapes, so an answer
    // stays one line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray Done()
{
    return Line({{QStringLiteral("ok"), true}});
}

QByteArray Refused(const QString &error)
{
    return Line({{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}});
}

// The words of the watch modes in a state.
constexpr std::pair<WatchMode, const char *> WatchModeWords[] = {
    {WatchMode::Events, "events"},
    {WatchMode::PollingNetwork, "polling-network"},
    {WatchMode::PollingNoWatch, "polling-no-watch"},
    {WatchMode::Waiting, "waiting"},
};

QJsonObject TaskObject(const TaskRecord &task, const TaskWatch *watch)
{
    QJsonObject object{{QStringLiteral("slot"), task.Slot},         {QStringLiteral("fileType"), task.FileType},
                       {QStringLiteral("from"), task.From},         {QStringLiteral("to"), task.To},
                       {QStringLiteral("enabled"), task.Enabled},   {QStringLiteral("minAgeSeconds"), task.MinAgeSeconds},
                       {QStringLiteral("keepBoth"), task.KeepBoth}, {QStringLiteral("watch"), task.Watch}};
    // With no watch the key is left out; WatchModeOf then reads an empty word, which matches no
    // mode.
    for (const auto &[mode, word] : WatchModeWords)
        if (watch && watch->Mode() == mode)
            object.insert(QStringLiteral("watchMode"), QLatin1String(word));
    return object;
}

std::optional<WatchMode> WatchModeOf(const QJsonObject &task)
{
    const QString word = task.value(QStringLiteral("watchMode")).toString();
    for (const auto &[mode, known] : WatchModeWords)
        if (word == QLatin1String(known))
            return mode;
    return std::nullopt;
}

TaskRecord TaskOf(const QJsonObject &object)
{
    TaskRecord task{object.value(QStringLiteral("fileType")).toString(), object.value(QStringLiteral("from")).toString(),
                    object.value(QStringLiteral("to")).toString(), object.value(QStringLiteral("slot")).toInt()};
    // The default is for an answer without this key: its task counts as enabled, while the other
    // flags read as false and missing numbers as 0.
    task.Enabled = object.value(QStringLiteral("enabled")).toBool(true);
    task.MinAgeSeconds = object.value(QStringLiteral("minAgeSeconds")).toInt();
    task.KeepBoth = object.value(QStringLiteral("keepBoth")).toBool();
    task.Watch = object.value(QStringLiteral("watch")).toBool();
    return task;
}

QByteArray StateAnswer(const Scheduler &scheduler)
{
    QJsonArray tasks;
    for (const TaskRecord &task : scheduler.RunList())
        tasks.append(TaskObject(task, scheduler.Watches().Watch(task.Slot)));
    return Line({{QStringLiteral("ok"), true},
                 {QStringLiteral("countdown"), scheduler.CountdownText()},
                 {QStringLiteral("paused"), scheduler.IsPaused()},
                 {QStringLiteral("tasks"), tasks}});
}

} // namespace

void ReloadSchedule(Scheduler &scheduler)
{
    // Tasks come before the pause: ending a pause starts the watched runs held back meanwhile, and
    // these look up their tasks in the run list, which must be the new one by then.
    scheduler.ReloadTasks();
    scheduler.SetPaused(StoredPaused());
}

QByteArray RunTaskRequest(int slot)
{
    return ScheduleVerb::RunTask + ' ' + QByteArray::number(slot);
}

QByteArray AnswerScheduleRequest(Scheduler &scheduler, const QByteArray &request)
{
    // Even an empty request gives one, empty, word, so front() has something to return. Two blanks
    // in a row give an empty word between them: "run-task" and "3" so parted make three words and
    // are refused.
    const QList<QByteArray> words = request.trimmed().split(' ');
    const QByteArray &verb = words.front();
    if (words.size() == 1) {
        if (verb == ScheduleVerb::State)
            return StateAnswer(scheduler);
        if (verb == ScheduleVerb::RunNow) {
            scheduler.RunNow();
            return Done();
        }
        if (verb == ScheduleVerb::Pause || verb == ScheduleVerb::Resume) {
            scheduler.SetPaused(verb == ScheduleVerb::Pause);
            return Done();
        }
        if (verb == ScheduleVerb::Reload) {
            ReloadSchedule(scheduler);
            return Done();
        }
    } else if (words.size() == 2 && verb == ScheduleVerb::RunTask) {
        bool isNumber = false;
        // For text that is no number toInt gives 0, so without the flag "run-task x" would ask for
        // slot 0.
        const int slot = words[1].toInt(&isNumber);
        if (isNumber && scheduler.RunTaskNow(slot))
            return Done();
        return Refused(QStringLiteral("no task in slot %1").arg(QString::fromUtf8(words[1])));
    }
    // Cutting the request to 64 bytes keeps the answer short however long the line was.
    return Refused(QStringLiteral("unknown request: %1").arg(QString::fromUtf8(request.left(64))));
}

std::optional<ScheduleState> ParseScheduleState(const QByteArray &answer)
{
    const QJsonObject object = QJsonDocument::fromJson(answer).object();
    // The countdown marks a state: the objects of Done and Refused lack it, and a line that is not
    // JSON gives an empty object.
    if (!object.value(QStringLiteral("countdown")).isString())
        return std::nullopt;
    ScheduleState state{
        object.value(QStringLiteral("countdown")).toString(), object.value(QStringLiteral("paused")).toBool(), {}, {}};
    const QJsonArray tasks = object.value(QStringLiteral("tasks")).toArray();
    for (const auto &value : tasks) {
        const QJsonObject task = value.toObject();
        state.Tasks.append(TaskOf(task));
        if (const std::optional<WatchMode> mode = WatchModeOf(task))
            state.WatchModes.insert(state.Tasks.back().Slot, *mode);
    }
    return state;
}
