/*
 * Turns a recorded reason into text in the user's language. TellReason first tries the coded
 * lines, each of which TellCoded looks up in the tables; if one code is unknown, it starts over
 * and has TellLine match the recorded words against the same tables. Both routes end in
 * TellFolder, TellStep or a filled pattern, so a code and its words give the same kind of answer.
 * Append then joins the lines into one result.
 */
#include "core/history/MoverReasons.h"

#include "core/history/HistoryText.h"
#include "core/scheduling/WatchText.h"
#include "core/translation/LangHelper.h"
#include "history/ReasonCode.h"

#include <QRegularExpression>

#include <iterator>
#include <optional>

namespace {

// A message's key in the translations and the English text handed over with it; the key is read as
// Latin-1, the English as UTF-8.
struct Phrase {
    const char *Key, *English;
};

QString Say(const QString &language, const Phrase &phrase)
{
    return GetLangMessage(language, QString::fromLatin1(phrase.Key), QString::fromUtf8(phrase.English));
}

QString FromBytes(const std::string &bytes)
{
    return ShownBytes(QByteArray(bytes.data(), qsizetype(bytes.size())));
}

// The errors that have plain words: the name a coded reason gives them, and
// the system's words (strerror, in the C locale the mover runs in) or the
// mover's in their place, as reasons without a code say them.
struct KnownError {
    const char *Name, *Words;
    Phrase Plain;
};
// The words are compared letter for letter with what was recorded, so rewording one here stops
// older entries from matching. Two names may share a plain phrase, as EACCES and EPERM do.
constexpr KnownError KnownErrors[] = {
    {"ENOENT", "No such file or directory", {"ErrorMissing", "it does not exist"}},
    {"EACCES", "Permission denied", {"ErrorDenied", "permission denied"}},
    {"EPERM", "Operation not permitted", {"ErrorDenied", "permission denied"}},
    {"ENOSPC", "No space left on device", {"ErrorDiskFull", "the disk is full"}},
    {"EDQUOT", "Disk quota exceeded", {"ErrorQuota", "the disk quota is used up"}},
    {"EROFS", "Read-only file system", {"ErrorReadOnly", "the disk is read-only"}},
    {"EIO", "Input/output error", {"ErrorInputOutput", "the disk reported a read or write error"}},
    {"ENOTDIR", "Not a directory", {"ErrorNotFolder", "it is not a folder"}},
    {"file-immutable", "the file is immutable or append-only", {"ErrorFileLocked", "the file is locked against changes"}},
    {"folder-immutable",
     "the folder is immutable or append-only",
     {"ErrorFolderLocked", "the folder is locked against changes"}},
    {"folder-owner-only",
     "the folder lets only a file's owner remove it",
     {"ErrorOwnerOnly", "the folder lets only a file's owner remove it"}},
};

// An error found by its name (a coded reason) or else its words; null where it has no plain words.
const KnownError *FindError(const QString &name, const QString &words)
{
    // A name that is given decides alone: an unknown one is not looked up again by its words. Only
    // an empty name makes the words count, and they have to match whole, case included.
    for (const KnownError &error : KnownErrors)
        if (name.isEmpty() ? words == QLatin1String(error.Words) : name == QLatin1String(error.Name))
            return &error;
    return nullptr;
}

// An empty result means that the error has no plain words; the callers test for that and fall back
// to the system's words.
QString PlainError(const QString &name, const QString &words, const QString &language)
{
    const KnownError *error = FindError(name, words);
    return error ? Say(language, error->Plain) : QString();
}

// What was done and the error it met.
QString ReasonAndError(const QString &language, const QString &reason, const QString &error)
{
    return FillIn(Say(language, {"ReasonWithError", "%1: %2"}), {reason, error});
}

// A folder of the task that could not be used: its role, the error and the folder.
ReasonInWords TellFolder(bool source, const QString &errorName, const QString &error, const QString &folder,
                         const QString &language)
{
    const QString role = source ? Say(language, {"ReasonSourceFolder", "the source folder"})
                                : Say(language, {"ReasonTargetFolder", "the target folder"});
    // The phrase for errors without a sentence of their own; it alone uses the third value, the
    // error. "Permission denied" is found as EACCES and gives "may not be opened", while
    // "Operation not permitted" is found as EPERM and gives "cannot be opened: permission denied".
    Phrase phrase{"ReasonFolderUnusable", "%1 '%2' cannot be opened: %3"};
    const KnownError *known = FindError(errorName, error);
    // An unknown error gets an empty name here, which equals none of the three below, so the
    // general phrase stays.
    const QLatin1String knownName(known ? known->Name : "");
    if (knownName == QLatin1String("ENOENT"))
        phrase = {"ReasonFolderMissing", "%1 '%2' does not exist"};
    else if (knownName == QLatin1String("ENOTDIR"))
        phrase = {"ReasonFolderNotFolder", "%1 '%2' is not a folder"};
    else if (knownName == QLatin1String("EACCES"))
        phrase = {"ReasonFolderDenied", "%1 '%2' may not be opened"};
    const QString plain = known ? Say(language, known->Plain) : QString();
    // The closing 1 counts this folder as at fault; Append adds these up, and the notice picks
    // "folder" or "folders" by the sum.
    return {FillIn(Say(language, phrase), {role, folder, plain.isEmpty() ? error : plain}), {}, false, 1};
}

// The steps of a move that can fail: the code the mover gives each, and
// the words it says it in ("<words>" or "<words>: <error>").
struct Step {
    // The code is compared by TellCoded and the words by TellLine, so both have to stay as the
    // mover records them; the plain phrase is only shown. MoverMissing is passed on to the result,
    // where it changes the advice a notice gives.
    const char *Code, *Words;
    Phrase Plain;
    bool MoverMissing;
};
constexpr Step Steps[] = {
    {"not-started", "the mover could not be started", {"ReasonNotStarted", "the mover program cannot be started"}, true},
    {"source-unread",
     "cannot read the whole source folder",
     {"ReasonSourceUnread", "the source folder could not be read to its end"},
     false},
    {"read-link", "cannot read the link", {"ReasonReadLink", "the link cannot be read"}, false},
    {"temp-file",
     "cannot create a temporary file in the target folder",
     {"ReasonTempFile", "no file can be made in the target folder"},
     false},
    {"copy", "cannot copy it into the target folder", {"ReasonCopy", "it cannot be copied into the target folder"}, false},
    {"changed-while-copied",
     "it changed while it was being copied; it stays in the source folder",
     {"ReasonChangedWhileCopied", "it changed while it was copied, so it stays in the source folder"},
     false},
    {"flush-file",
     "cannot write it to the target folder's disk",
     {"ReasonFlushFile", "it cannot be written to the target folder's disk"},
     false},
    {"flush-target",
     "cannot write the target folder to its disk",
     {"ReasonFlushTarget", "the target folder cannot be written to its disk"},
     false},
    {"publish",
     "cannot give it its name in the target folder",
     {"ReasonPublish", "it cannot be given its name in the target folder"},
     false},
    {"open", "cannot open it", {"ReasonOpen", "it cannot be opened"}, false},
    {"attributes", "cannot read its attributes", {"ReasonAttributes", "its details cannot be read"}, false},
    {"read-target-file",
     "cannot read the file of that name in the target folder",
     {"ReasonReadTargetFile", "the file of that name in the target folder cannot be read"},
     false},
    {"identical-in-target",
     "an identical file of that name is in the target folder; it stays while another mover may be working in these "
     "folders",
     {"ReasonIdenticalInTarget",
      "an identical file of that name is in the target folder; it stays while another move may be working in these "
      "folders"},
     false},
    {"remove-source",
     "it cannot be removed from the source folder",
     {"ReasonRemoveSource", "it cannot be removed from the source folder"},
     false},
    {"rename",
     "cannot rename it into the target folder",
     {"ReasonRename", "it cannot be moved into the target folder"},
     false},
    {"no-numbered-name",
     "no free numbered name is left for it in the target folder",
     {"ReasonNoNumberedName", "every numbered name for it is taken in the target folder"},
     false},
    {"future", "its change time is in the future", {"ReasonFuture", "its change time is in the future"}, false},
    {"ended", "the mover was ended before it finished", {"ReasonEnded", "the move was stopped before it finished"}, false},
    {"records-unwritten",
     "cannot write the records",
     {"ReasonRecordsUnwritten", "the mover could not hand its list of files to the program"},
     false},
    {"attributes-not-held",
     "the target folder cannot hold extended attributes or ACLs; files are moved without them",
     {"ReasonAttributesNotHeld",
      "the target folder cannot keep extended attributes or access lists, so files are moved without them"},
     false},
    {"link-times",
     "cannot keep the times of symbolic links in the target folder",
     {"ReasonLinkTimes", "the target folder cannot keep the times of links, so links are moved without them"},
     false},
    {"name-device",
     "its name is one that Windows keeps for a device, which no folder can hold as a file's; rename it to move it",
     {"ReasonNameDevice", "Windows keeps its name for a device, so no folder can hold it; rename it to move it"},
     false},
    {"name-end",
     "its name ends in a dot or a space, which Windows programs cannot open; rename it to move it",
     {"ReasonNameEnd", "its name ends in a dot or a space, which Windows programs cannot open; rename it to move it"},
     false},
    {"name-character",
     "its name holds a character that Windows does not allow in names; rename it to move it",
     {"ReasonNameCharacter", "its name holds a character that Windows does not allow in names; rename it to move it"},
     false},
};

// A step, with the error it met where it names one (its name: empty where
// the reason has no code, or the error has no name).
ReasonInWords TellStep(const Step &step, const std::optional<std::pair<QString, QString>> &error, const QString &language)
{
    // A step recorded without an error is told by its plain sentence alone, with no detail.
    if (!error)
        return {Say(language, step.Plain), {}, step.MoverMissing};
    const auto &[name, words] = *error;
    if (step.MoverMissing) {
        // What the system said, without the call it named ("execvp: ..."), in plain words where it has them.
        static const QRegularExpression callName(QStringLiteral("^[a-z_]+: "));
        // The words are copied because remove changes the string it is called on. "execvp:
        // Permission denied" becomes "Permission denied", which the lookup by words turns into
        // "permission denied"; words it does not find are kept as the detail without the call's
        // name.
        const QString systemWords = QString(words).remove(callName);
        const QString plainWords = PlainError({}, systemWords, language);
        return {Say(language, step.Plain), plainWords.isEmpty() ? systemWords : plainWords, true};
    }
    // Where the error has plain words, they say enough; others are a detail.
    const QString plain = PlainError(name, words, language);
    // For the copy step, ENOSPC gives the text "it cannot be copied into the target folder: the
    // disk is full" and no detail. An error without plain words leaves the text at the step's
    // sentence and goes into the detail as recorded.
    if (plain.isEmpty())
        return {Say(language, step.Plain), words, false};
    return {ReasonAndError(language, Say(language, step.Plain), plain), {}, false};
}

struct Pattern {
    // The captures of the expression have to stand in the same order as the values of the coded
    // line, since both fill the same numbered placeholders. Both ends are anchored, so a line
    // matches only as a whole.
    const char *Code, *Expression;
    Phrase Words;
};
// The run's other problems; each value (or capture of the words) fills the placeholder of its number.
constexpr Pattern Patterns[] = {
    {"same-folder",
     "^source and target are the same folder: '(.*)'$",
     {"ReasonSameFolder", "the source and the target are the same folder '%1'"}},
    {"bad-pattern",
     "^the pattern must be a file name or wildcard, not empty and without a folder: '(.*)'$",
     {"ReasonBadPattern", "the file type '%1' is not a file name or wildcard"}},
    {"folder-busy",
     "^gave up waiting for folder '(.*)', held by (.*), after (\\d+) s$",
     {"ReasonFolderBusy", "the folder '%1' stayed in use by another move (%2) for %3 s"}},
    {"lock-folder-owner",
     "^cannot lock the folders against other movers: the lock folder '(.*)' belongs to (.*), not to this user$",
     {"ReasonLockFolderOwner",
      "nothing was moved, as the folders cannot be locked against other moves: the folder '%1' that keeps the locks "
      "belongs to %2, not to you"}},
    {"lock-folder",
     "^cannot lock the folders against other movers: the lock folder '(.*)' (.*)$",
     {"ReasonLockFolder",
      "nothing was moved, as the folders cannot be locked against other moves: the folder '%1' that keeps the locks %2"}},
    {"lock-folder-unlocked",
     "^the lock folder '(.*)' has no file locks: the folders are not locked against other movers$",
     {"ReasonLockFolderUnlocked",
      "the folder '%1' that keeps the locks has no file locks, so the folders were not locked against other moves"}},
    {"in-both",
     "^'.*' is now in both folders: '(.*)' and '(.*)'$",
     {"ReasonInBoth", "the file is now in both folders, as '%1' and as '%2'"}},
    {"written-while-moved",
     "^'(.*)' was opened for writing just as it was moved; what was written then is only in the removed source$",
     {"ReasonWrittenWhileMoved",
      "'%1' was opened for writing just as it was moved: what was written to it then is not in the moved file, "
      "only in the removed original"}},
    {"source-kept-as",
     "^'(.*)' changed in the source folder as it was moved; the version that was not moved is kept as '(.*)'$",
     {"ReasonSourceKeptAs",
      "'%1' changed in the source folder while it was moved: the version that was not moved is kept there as '%2'"}},
};

// One coded line; none for a code not known here (of a later mover).
std::optional<ReasonInWords> TellCoded(const CodedReason &line, const QString &language)
{
    // The values are bytes, as file names may be, and are made showable before they go into a
    // sentence.
    QStringList values;
    for (const std::string &value : line.Values)
        values.append(FromBytes(value));
    // Asked before the tables, so a code that is known as a watch trouble never reaches them.
    // value(0) gives an empty string where the line has no value, instead of reading past the end.
    if (const std::optional<WatchTrouble> trouble = WatchTroubleOfCode(line.Code))
        return ReasonInWords{WatchTroubleText(*trouble, values.value(0), language), {}, false, 0};
    const QString code = QString::fromStdString(line.Code);
    // The count is checked because all three values are read by index: the error's name, its
    // words, the folder. With another count the code falls through, and as neither table lists it,
    // the line ends as unknown.
    if ((code == QLatin1String("source-folder") || code == QLatin1String("target-folder")) && values.size() == 3)
        return TellFolder(code == QLatin1String("source-folder"), values[0], values[1], values[2], language);
    for (const Pattern &pattern : Patterns)
        if (code == QLatin1String(pattern.Code))
            return ReasonInWords{
                // Only the same-folder problem blames a folder of the task; the others leave the
                // count at 0.
                FillIn(Say(language, pattern.Words), values), {}, false, code == QLatin1String("same-folder") ? 1 : 0};
    for (const Step &step : Steps) {
        if (code != QLatin1String(step.Code))
            continue;
        // The number of values tells what was recorded: none means no error, one means words
        // without a name, so the lookup goes by the words, and two or more mean the name and then
        // the words.
        if (values.isEmpty())
            return TellStep(step, std::nullopt, language);
        // The mover not started: what the system said; else the error's name and words.
        if (values.size() == 1)
            return TellStep(step, std::pair{QString(), values[0]}, language);
        return TellStep(step, std::pair{values[0], values[1]}, language);
    }
    // One unknown code makes TellReason drop the codes of the whole reason and read its words
    // instead.
    return std::nullopt;
}

// One line of a reason without a code: told by its words.
ReasonInWords TellLine(const QString &line, const QString &language)
{
    // A folder the mover could not open: "source folder 'abc': No such file or directory".
    static const QRegularExpression folder(QStringLiteral("^(source|target) folder '(.*)': (.*)$"));
    // The first group for the folder takes as much as it can, so the last "': " in the line ends
    // the name: "source folder 'a': b': Permission denied" gives the folder "a': b". The error's
    // name is left empty, which makes TellFolder look it up by its words.
    if (const QRegularExpressionMatch match = folder.match(line); match.hasMatch())
        return TellFolder(match.captured(1) == QLatin1String("source"), {}, match.captured(3), match.captured(2), language);
    // The first match wins, so the order of the table counts. A line ending in "belongs to root,
    // not to this user" fits lock-folder-owner and the broader lock-folder as well; the narrower
    // one has to stand first.
    for (const Pattern &pattern : Patterns) {
        const QRegularExpression expression(QString::fromLatin1(pattern.Expression));
        // The first captured text is the whole match, so it is skipped and the first group fills
        // %1.
        if (const QRegularExpressionMatch match = expression.match(line); match.hasMatch())
            return {FillIn(Say(language, pattern.Words), match.capturedTexts().mid(1)),
                    {},
                    false,
                    QLatin1String(pattern.Code) == QLatin1String("same-folder") ? 1 : 0};
    }
    for (const Step &step : Steps) {
        const QLatin1String what(step.Words);
        if (line == what)
            return TellStep(step, std::nullopt, language);
        // Asking for ": " after the words keeps a longer sentence with the same start from
        // matching. In "cannot open it: Permission denied" the words take 14 characters and the
        // separator 2, so the error starts at 16 and the result is "it cannot be opened:
        // permission denied".
        if (line.startsWith(what) && line.mid(what.size()).startsWith(QLatin1String(": ")))
            return TellStep(step, std::pair{QString(), line.mid(what.size() + 2)}, language);
    }
    // What the history could not take, in the mover's words: a detail, as a
    // notice tells it in a sentence of its own.
    static const QRegularExpression unrecorded(
        QStringLiteral("^(the run's end is unrecorded|\\d+ move\\(s\\) unrecorded, of \\d+ entries of the run): "));
    // The text stays empty here, so Append adds the line to the details alone.
    if (unrecorded.match(line).hasMatch())
        return {{}, line, false};
    // A line that nothing above recognises is shown as it was recorded.
    return {line, {}, false};
}

// Joins one line's result to what was told so far. A separator goes in only between two parts that
// both have content, so a line without text or detail leaves no stray "; ". One line with a
// missing mover marks the whole reason, while folders add up: an unusable source and an unusable
// target give 2.
void Append(ReasonInWords &told, const ReasonInWords &part, const QString &separator)
{
    if (!part.Text.isEmpty())
        told.Text += (told.Text.isEmpty() ? QString() : separator) + part.Text;
    told.Detail += (told.Detail.isEmpty() || part.Detail.isEmpty() ? QString() : separator) + part.Detail;
    told.MoverMissing = told.MoverMissing || part.MoverMissing;
    told.Folders += part.Folders;
}

} // namespace

QString ReasonInWords::WithDetail(const QString &language) const
{
    return Detail.isEmpty() ? Text : ReasonAndError(language, Text, Detail);
}

ReasonInWords TellReason(const QByteArray &reason, const QByteArray &code, const QString &language)
{
    const QString separator = GetLangMessage(language, QStringLiteral("ReasonSeparator"), QStringLiteral("; "));
    ReasonInWords told;
    bool allCoded = true;
    const std::vector<CodedReason> lines = DecodeReasons(std::string_view(code.constData(), std::size_t(code.size())));
    for (const CodedReason &line : lines) {
        const std::optional<ReasonInWords> part = TellCoded(line, language);
        // Stops at the first code without words here. What the earlier lines added is thrown away
        // below, since the words of the reason cover those lines too and would tell them twice.
        if (!part) {
            allCoded = false;
            break;
        }
        Append(told, *part, separator);
    }
    // A reason with no coded line at all must not return here, as its result would be empty; it
    // goes on to the words.
    if (!lines.empty() && allCoded)
        return told;
    // Entries written before reasons had codes, and codes with no words here: told by their words.
    told = {};
    // Empty lines, such as the one a closing line break leaves, are skipped.
    for (const QByteArray &line : reason.split('\n'))
        if (!line.isEmpty())
            Append(told, TellLine(ShownBytes(line), language), separator);
    return told;
}
