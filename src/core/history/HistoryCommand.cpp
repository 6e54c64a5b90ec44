/*
 * Answers the history command: the arguments become a HistoryQuery and a count, the history file
 * is found and opened, and its entries are printed one per line. Arguments are checked before the
 * file is looked for, and a failure at any of these steps prints a message to err and returns 2.
 * Entries read before a read problem are already on out by then, so the exit status tells whether
 * the list is whole.
 */
#include "core/history/HistoryCommand.h"

#include "core/history/HistoryStore.h"
#include "core/history/HistoryText.h"
#include "core/platform/ConsoleText.h"
#include "core/platform/SettingsHome.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// The help text of --limit names this number too.
constexpr int DefaultLimit = 50;

struct OutcomeName {
    const char *Name;
    quint32 Outcomes;
};
// A word can stand for several outcomes: left takes in files in use and files too new. The words
// are repeated in the help text and the error message below, and a row with no bits would be
// refused as an unknown word.
constexpr OutcomeName OutcomeNames[] = {
    {"moved", OutcomeBit(HistoryOutcome::Moved)},
    {"left", OutcomeBit(HistoryOutcome::InUse) | OutcomeBit(HistoryOutcome::TooNew)},
    {"clash", OutcomeBit(HistoryOutcome::Clash)},
    {"failed",
     OutcomeBit(HistoryOutcome::Failed) | OutcomeBit(HistoryOutcome::RunFailed) | OutcomeBit(HistoryOutcome::CutShort)},
    {"runs", OutcomeBit(HistoryOutcome::Notice) | OutcomeBit(HistoryOutcome::StillRunning)},
};

// The command as it was started: tovrane and tovrane-service both take it.
QString CommandName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName() + QStringLiteral(" history");
}

} // namespace

int RunHistoryCommand(const QStringList &arguments, std::FILE *out, std::FILE *err)
{
    QCommandLineParser parser;
    const QCommandLineOption settingsHome(
        QStringLiteral("settings-home"),
        QStringLiteral("Read the history of %1 instead of the working folder.").arg(SettingsHomeName()));
    const QCommandLineOption search(QStringLiteral("search"), QStringLiteral("Only files whose name holds TEXT."),
                                    QStringLiteral("TEXT"));
    const QCommandLineOption outcome(QStringLiteral("outcome"), QStringLiteral("Only moved, left, clash, failed or runs."),
                                     QStringLiteral("KIND"));
    const QCommandLineOption limit(QStringLiteral("limit"), QStringLiteral("At most N entries (50)."), QStringLiteral("N"));
    parser.addOptions({settingsHome, search, outcome, limit});
    const QString command = CommandName();
    // parse takes the first element for the program's name, hence the command in front. It only
    // reports errors, where process would end the program itself.
    if (!parser.parse(QStringList{command} + arguments) || !parser.positionalArguments().isEmpty()) {
        // An empty error text means that a stray argument is at fault: history foo ends in
        // "unexpected foo".
        PrintLine(err, parser.errorText().isEmpty()
                           ? command + QStringLiteral(": unexpected ") + parser.positionalArguments().join(u' ')
                           : command + QStringLiteral(": ") + parser.errorText());
        return 2;
    }
    HistoryQuery query;
    query.NamePart = parser.value(search);
    if (parser.isSet(outcome)) {
        const QString kind = parser.value(outcome);
        for (const OutcomeName &name : OutcomeNames)
            if (kind == QLatin1String(name.Name))
                query.Outcomes = name.Outcomes;
        // No word matched, which relies on a new query starting with Outcomes at 0. Case counts:
        // Moved is refused.
        if (query.Outcomes == 0) {
            PrintLine(err, command + QStringLiteral(": --outcome must be moved, left, clash, failed or runs"));
            return 2;
        }
    }
    // Stays true for the default; toInt clears it for abc and for a number too large for an int.
    bool limitIsNumber = true;
    const int count = parser.isSet(limit) ? parser.value(limit).toInt(&limitIsNumber) : DefaultLimit;
    if (!limitIsNumber || count <= 0) {
        PrintLine(err, command + QStringLiteral(": --limit must be a whole number above 0"));
        return 2;
    }
    const QString folder = parser.isSet(settingsHome) ? SettingsHomeFolder() : QDir::currentPath();
    // Only the file name of HistoryFilePath is used, put into the folder chosen above.
    const QString path = QDir::toNativeSeparators(QDir(folder).filePath(QFileInfo(HistoryFilePath()).fileName()));
    if (!QFileInfo::exists(path)) {
        PrintLine(err, command + QStringLiteral(": no history in %1 yet").arg(QDir::toNativeSeparators(folder)));
        return 2;
    }
    HistoryStore store;
    QString problem;
    if (!store.Open(path, problem)) {
        PrintLine(err, command + QStringLiteral(": ") + problem);
        return 2;
    }
    const QList<HistoryEntry> entries = store.Entries(query, 0, count);
    for (const HistoryEntry &entry : entries) {
        PrintLine(out, QStringList{entry.Time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                   OutcomeText(entry.Outcome, QStringLiteral("English")), ShownBytes(entry.Name),
                                   ShownBytes(entry.Source), ShownBytes(entry.Target),
                                   ReasonText(entry.Outcome, entry.Reason, QStringLiteral("English"))}
                           .join(u'\t'));
    }
    // The list can end early, so this is asked even after entries were printed. The two-argument
    // arg fills both places in one pass, so a %2 within the path stays as it is.
    if (!store.EntriesProblem().isEmpty()) {
        PrintLine(err,
                  command + QStringLiteral(": cannot read the history %1 to its end: %2").arg(path, store.EntriesProblem()));
        return 2;
    }
    return 0;
}
