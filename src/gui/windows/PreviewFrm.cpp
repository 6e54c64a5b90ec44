/*
 * Shows what a run of one task would do to its files, without moving any. The caller hands a
 * finished MoverPreview to Show, which turns each file into one line of name and verdict and puts
 * a summary below the list. VerdictTexts holds the translated wording for the length of one call,
 * while CountText and UnfinishedText supply the summary for a complete and an incomplete preview.
 * The window keeps no preview between calls, so each Show replaces the list and the summary.
 */
#include "gui/windows/PreviewFrm.h"

#include "core/scheduling/RunReport.h"
#include "core/settings/TaskWarnings.h"
#include "core/translation/LangHelper.h"
#include "gui/widgets/Form.h"
#include "gui/widgets/TranslateForm.h"
#include "gui/windows/Dialog.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

// The words for what becomes of a file, read from the language file once
// for a preview, not once for each of its files.
class VerdictTexts {
public:
    // Two of the texts, for a move under another name and for a failure, still hold their %1 here;
    // Of fills it in for the single file.
    explicit VerdictTexts(const QString &language)
        : m_moveAs(GetLangMessage(language, QStringLiteral("PreviewMoveAs"), QStringLiteral("would be moved as %1"))),
          m_move(GetLangMessage(language, QStringLiteral("PreviewMove"), QStringLiteral("would be moved"))),
          m_clash(GetLangMessage(language, QStringLiteral("PreviewClash"),
                                 QStringLiteral("stays: a different file of that name is in the target folder"))),
          m_inUse(GetLangMessage(language, QStringLiteral("PreviewInUse"), QStringLiteral("stays: in use"))),
          m_tooNew(GetLangMessage(language, QStringLiteral("PreviewTooNew"), QStringLiteral("stays: changed too recently"))),
          m_failed(GetLangMessage(language, QStringLiteral("PreviewFailed"), QStringLiteral("cannot be moved: %1")))
    {
    }

    QString Of(const PreviewFile &file) const
    {
        switch (file.Kind) {
        case PreviewFile::Verdict::Move:
            // A target name is given when the file would arrive under another name: "a (1).txt"
            // reads "would be moved as a (1).txt". An empty one gives the plain text.
            if (!file.TargetName.isEmpty())
                return m_moveAs.arg(EscapeControlCharacters(QString::fromLocal8Bit(file.TargetName)));
            return m_move;
        case PreviewFile::Verdict::Clash:
            return m_clash;
        case PreviewFile::Verdict::InUse:
            return m_inUse;
        case PreviewFile::Verdict::TooNew:
            return m_tooNew;
        case PreviewFile::Verdict::Failed:
            // Leaves the switch for the return below, which puts the reason into the text. A kind
            // outside the list would end there too.
            break;
        }
        return m_failed.arg(EscapeControlCharacters(file.Reason));
    }

private:
    const QString m_moveAs, m_move, m_clash, m_inUse, m_tooNew, m_failed;
};

QString CountText(const MoverPreview &preview, const QString &language)
{
    // The placeholders are filled in turn: 250 files to move with 100 in the list read "250
    // file(s) would be moved; only the first 100 are listed." The second number is the length of
    // the list itself.
    if (preview.Cut)
        return GetLangMessage(language, QStringLiteral("PreviewCountCut"),
                              QStringLiteral("%1 file(s) would be moved; only the first %2 are listed."))
            .arg(preview.WouldMove)
            .arg(preview.Files.size());
    return GetLangMessage(language, QStringLiteral("PreviewCount"), QStringLiteral("%1 file(s) would be moved."))
        .arg(preview.WouldMove);
}

// The folders are looked at when the text is made, not when the preview ran. If none is missing by
// then, the general text is used, which names no folder.
QString UnfinishedText(const TaskRecord &task, const QString &language)
{
    const QString missing = FirstMissingFolder(task.From, task.To);
    if (missing.isEmpty())
        return GetLangMessage(language, QStringLiteral("PreviewUnfinished"),
                              QStringLiteral("The preview could not look at the folders."));
    return GetLangMessage(language, QStringLiteral("PreviewFolderMissing"),
                          QStringLiteral("The preview could not look at the folders: %1 does not exist."))
        .arg(EscapeControlCharacters(missing));
}

} // namespace

TFrmPreview::TFrmPreview(QWidget *parent) : QWidget(parent), m_files(new QListWidget(this)), m_count(new QLabel(this))
{
    setObjectName(QStringLiteral("FrmPreview"));
    setWindowTitle(QStringLiteral("Preview"));
    m_files->setObjectName(QStringLiteral("lstPreview"));
    // One line each: the list is laid out without measuring every one of its files.
    m_files->setUniformItemSizes(true);
    m_count->setObjectName(QStringLiteral("lblPreviewCount"));
    // A message that names a folder may be longer than the window is wide.
    m_count->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_files);
    layout->addWidget(m_count);
    resize(480, 320);
    SetUpDialogWindow(this);
}

void TFrmPreview::Show(const MoverPreview &preview, const TaskRecord &task, const QString &language)
{
    TranslateForm(this, language);
    const VerdictTexts verdicts(language);
    QStringList lines;
    lines.reserve(preview.Files.size());
    // Names are held as bytes in the local encoding and converted for display. Control characters
    // are escaped, as a line break in a name would otherwise spoil the one line for each file that
    // the list's uniform item sizes count on.
    for (const PreviewFile &file : preview.Files)
        lines.append(EscapeControlCharacters(QString::fromLocal8Bit(file.Name)) + QStringLiteral(": ") + verdicts.Of(file));
    // The window is used again for the next preview, so the old lines go first.
    m_files->clear();
    m_files->addItems(lines);
    // An incomplete preview gets the reason in place of a count, as a number from a search that
    // did not finish would mislead. The files it did find are still listed.
    m_count->setText(preview.Complete ? CountText(preview, language) : UnfinishedText(task, language));
    ShowForm(this);
}
