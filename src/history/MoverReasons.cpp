/*
 * Turns the reason kept with an entry into plain words in the user's language. TellReason splits
 * it into lines, makes each printable and hands it to TellLine, which tries the folder form, then
 * the patterns, then the table of steps, and gives the line back unchanged when none fits.
 * Matching is on exact English wording, so a message changed in the mover must be changed here
 * too. A step's error without plain words travels apart in Detail, and WithDetail joins it to the
 * text again.
 */
#include "history/MoverReasons.h"

#include "history/HistoryText.h"
#include "translation/LangHelper.h"

#include <QRegularExpression>

#include <iterator>

namespace {

// A translation key and the English words handed to the lookup beside it.
struct Phrase {
    const char *Key, *English;
};

QString Say(const QString &language, const Phrase &phrase)
{
    return GetLangMessage(language, QString::fromLatin1(phrase.Key), QString::fromUtf8(phrase.English));
}

// What the system says (strerror, in the C locale the mover runs in), or
// what the mover says in its place, in plain words; unknown ones as they are.
QString TellSystemError(const QString &error, const QString &language)
{
    struct Known {
        const char *Error;
        Phrase Words;
    };
    // Errors are compared whole and with their case. Two may share a key, as the first two kinds
    // of denial do.
    static constexpr Known known[] = {
        {"No such file or directory", {"ErrorMissing", "it does not exist"}},
        {"Permission denied", {"ErrorDenied", "permission denied"}},
        {"Operation not permitted", {"ErrorDenied", "permission denied"}},
        {"No space left on device", {"ErrorDiskFull", "the disk is full"}},
        {"Disk quota exceeded", {"ErrorQuota", "the disk quota is used up"}},
        {"Read-only file system", {"ErrorReadOnly", "the disk is read-only"}},
        {"Input/output error", {"ErrorInputOutput", "the disk reported a read or write error"}},
        {"Not a directory", {"ErrorNotFolder", "it is not a folder"}},
        {"the file is immutable or append-only", {"ErrorFileLocked", "the file is locked against changes"}},
        {"the folder is immutable or append-only", {"ErrorFolderLocked", "the folder is locked against changes"}},
    };
    for (const Known &entry : known)
        if (error == QLatin1String(entry.Error))
            return Say(language, entry.Words);
    // Handing the error back unchanged is also the signal that it is unknown: TellLine compares
    // the result with what it passed in.
    return error;
}

// What was done and the error it met.
QString ReasonAndError(const QString &language, const QString &reason, const QString &error)
{
    // The joining mark is itself a phrase to translate, so a language can use its own punctuation
    // between the parts.
    return FillIn(Say(language, {"ReasonWithError", "%1: %2"}), {reason, error});
}

// One line of a reason.
ReasonInWords TellLine(const QString &line, const QString &language)
{
    // A folder the mover could not open: "source folder 'abc': No such file or directory".
    static const QRegularExpression folder(QStringLiteral("^(source|target) folder '(.*)': (.*)$"));
    // The path is matched greedily, so it ends at the last quote followed by a colon and a space;
    // a folder name holding that mark stays whole as long as the error does not hold it.
    if (const QRegularExpressionMatch match = folder.match(line); match.hasMatch()) {
        const QString role = match.captured(1) == QLatin1String("source")
                                 ? Say(language, {"ReasonSourceFolder", "the source folder"})
                                 : Say(language, {"ReasonTargetFolder", "the target folder"});
        const QString error = match.captured(3);
        Phrase phrase{"ReasonFolderUnusable", "%1 '%2' cannot be opened: %3"};
        // The phrases chosen here say the error themselves and have no %3, though the error is
        // still passed as the third value.
        if (error == QLatin1String("No such file or directory"))
            phrase = {"ReasonFolderMissing", "%1 '%2' does not exist"};
        else if (error == QLatin1String("Not a directory"))
            phrase = {"ReasonFolderNotFolder", "%1 '%2' is not a folder"};
        else if (error == QLatin1String("Permission denied"))
            phrase = {"ReasonFolderDenied", "%1 '%2' may not be opened"};
        return {FillIn(Say(language, phrase), {role, match.captured(2), TellSystemError(error, language)}), {}, false, 1};
    }
    struct Pattern {
        const char *Expression;
        Phrase Words;
    };
    // The run's other problems; each capture fills the placeholder of its number.
    static constexpr Pattern patterns[] = {
        {"^source and target are the same folder: '(.*)'$",
         {"ReasonSameFolder", "the source and the target are the same folder '%1'"}},
        {"^the pattern must be a file name or wildcard, not empty and without a folder: '(.*)'$",
         {"ReasonBadPattern", "the file type '%1' is not a file name or wildcard"}},
        {"^gave up waiting for folder '(.*)', held by (.*), after (\\d+) s$",
         {"ReasonFolderBusy", "the folder '%1' stayed in use by another move (%2) for %3 s"}},
    };
    for (const Pattern &pattern : patterns) {
        const QRegularExpression expression(QString::fromLatin1(pattern.Expression));
        if (const QRegularExpressionMatch match = expression.match(line); match.hasMatch()) {
            // The first captured text is the whole match, so mid(1) leaves the captures alone: for
            // a busy folder the path, the holder and the seconds become %1, %2 and %3.
            return {FillIn(Say(language, pattern.Words), match.capturedTexts().mid(1)), {}, false};
        }
    }
    // "<what was done>: <the system's error>", or "<what was done>" alone.
    struct Step {
        const char *What;
        Phrase Words;
        // Set for the step that means the mover program itself did not start; TellReason passes it
        // on for the whole reason.
        bool MoverMissing;
    };
    static constexpr Step steps[] = {
        {"the mover could not be started", {"ReasonNotStarted", "the mover program cannot be started"}, true},
        {"cannot read the whole source folder",
         {"ReasonSourceUnread", "the source folder could not be read to its end"},
         false},
        {"cannot read the link", {"ReasonReadLink", "the link cannot be read"}, false},
        {"cannot create a temporary file in the target folder",
         {"ReasonTempFile", "no file can be made in the target folder"},
         false},
        {"cannot copy it into the target folder", {"ReasonCopy", "it cannot be copied into the target folder"}, false},
        {"cannot write it to the target folder's disk",
         {"ReasonFlushFile", "it cannot be written to the target folder's disk"},
         false},
        {"cannot write the target folder to its disk",
         {"ReasonFlushTarget", "the target folder cannot be written to its disk"},
         false},
        {"cannot give it its name in the target folder",
         {"ReasonPublish", "it cannot be given its name in the target folder"},
         false},
        {"cannot open it", {"ReasonOpen", "it cannot be opened"}, false},
        {"cannot read its attributes", {"ReasonAttributes", "its details cannot be read"}, false},
        {"cannot read the file of that name in the target folder",
         {"ReasonReadTargetFile", "the file of that name in the target folder cannot be read"},
         false},
        {"it cannot be removed from the source folder",
         {"ReasonRemoveSource", "it cannot be removed from the source folder"},
         false},
        {"cannot rename it into the target folder", {"ReasonRename", "it cannot be moved into the target folder"}, false},
        {"no free numbered name is left for it in the target folder",
         {"ReasonNoNumberedName", "every numbered name for it is taken in the target folder"},
         false},
        {"its change time is in the future", {"ReasonFuture", "its change time is in the future"}, false},
        {"the mover was ended before it finished", {"ReasonEnded", "the move was stopped before it finished"}, false},
    };
    for (const Step &step : steps) {
        const QLatin1String what(step.What);
        // A step fits only when it is the whole line or is followed by a colon and a space, so a
        // longer message that merely begins with the same words falls through.
        if (line == what)
            return {Say(language, step.Words), {}, step.MoverMissing};
        if (line.startsWith(what) && line.mid(what.size()).startsWith(QLatin1String(": "))) {
            // The 2 skips the colon and the space. With the English words, "cannot open it:
            // Permission denied" leaves "Permission denied" and ends as "it cannot be opened:
            // permission denied".
            const QString error = line.mid(what.size() + 2);
            // Where the system's words have plain ones, they say enough; others are a detail.
            const QString plain = TellSystemError(error, language);
            // Equal strings mean the error has no plain words, so it goes to Detail: "cannot open
            // it: Broken pipe" gives the text "it cannot be opened" and the detail "Broken pipe".
            // A mover that did not start keeps its error there even when plain words exist.
            if (step.MoverMissing || plain == error)
                return {Say(language, step.Words), error, step.MoverMissing};
            return {ReasonAndError(language, Say(language, step.Words), plain), {}, false};
        }
    }
    return {line, {}, false};
}

} // namespace

QString ReasonInWords::WithDetail(const QString &language) const
{
    // Without a detail the text stands alone, so no empty part follows the colon.
    return Detail.isEmpty() ? Text : ReasonAndError(language, Text, Detail);
}

ReasonInWords TellReason(const QByteArray &reason, const QString &language)
{
    ReasonInWords told;
    const QString separator = GetLangMessage(language, QStringLiteral("ReasonSeparator"), QStringLiteral("; "));
    // The split must come before ShownBytes, which would turn each newline into a visible escape
    // and leave one long line that matches nothing.
    for (const QByteArray &line : reason.split('\n')) {
        // A final newline leaves an empty piece, and an empty reason is one such piece; skipping
        // them makes an empty reason give an empty result.
        if (line.isEmpty())
            continue;
        const ReasonInWords part = TellLine(ShownBytes(line), language);
        told.Text += (told.Text.isEmpty() ? QString() : separator) + part.Text;
        // The separator goes only between two details that exist, so lines without one leave no
        // stray mark.
        told.Detail += (told.Detail.isEmpty() || part.Detail.isEmpty() ? QString() : separator) + part.Detail;
        told.MoverMissing = told.MoverMissing || part.MoverMissing;
        // Added up over the lines: a reason naming both an unusable source and an unusable target
        // folder gives 2.
        told.Folders += part.Folders;
    }
    return told;
}
