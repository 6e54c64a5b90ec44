/*
 * Puts the outcome of one task's dry run into words. Show rewrites the window at each call: it
 * relabels the form, fills the list with a line per file and sets the label under it to the count
 * or, for an incomplete dry run, to the reason. Two helper functions choose the wording by
 * language key with an English default, and names and reasons pass through EscapeControlCharacters
 * before they are shown.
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

QString VerdictText(const PreviewFile &file, const QString &language)
{
    // The switch has no default: Failed breaks out of it to the last return, the one text that
    // quotes file.Reason.
    switch (file.Kind) {
    case PreviewFile::Verdict::Move:
        // With a target name the text quotes it; an empty one gives the plain sentence. The name
        // is held as bytes in the local encoding, hence fromLocal8Bit.
        if (!file.TargetName.isEmpty())
            return GetLangMessage(language, QStringLiteral("PreviewMoveAs"), QStringLiteral("would be moved as %1"))
                .arg(EscapeControlCharacters(QString::fromLocal8Bit(file.TargetName)));
        return GetLangMessage(language, QStringLiteral("PreviewMove"), QStringLiteral("would be moved"));
    case PreviewFile::Verdict::Clash:
        return GetLangMessage(language, QStringLiteral("PreviewClash"),
                              QStringLiteral("stays: a different file of that name is in the target folder"));
    case PreviewFile::Verdict::InUse:
        return GetLangMessage(language, QStringLiteral("PreviewInUse"), QStringLiteral("stays: in use"));
    case PreviewFile::Verdict::TooNew:
        return GetLangMessage(language, QStringLiteral("PreviewTooNew"), QStringLiteral("stays: changed too recently"));
    case PreviewFile::Verdict::Failed:
        break;
    }
    return GetLangMessage(language, QStringLiteral("PreviewFailed"), QStringLiteral("cannot be moved: %1"))
        .arg(EscapeControlCharacters(file.Reason));
}

QString UnfinishedText(const TaskRecord &task, const QString &language)
{
    // The folders are checked while the text is made, after the dry run has ended, so a folder
    // that has appeared in between leads to the general message.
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
    // The same window serves each preview, so the lines of the previous one go first.
    m_files->clear();
    for (const PreviewFile &file : preview.Files)
        m_files->addItem(EscapeControlCharacters(QString::fromLocal8Bit(file.Name)) + QStringLiteral(": ") +
                         VerdictText(file, language));
    // The count is shown for a complete dry run alone: a WouldMove of 3 gives "3 file(s) would be
    // moved." in the English default.
    m_count->setText(preview.Complete ? GetLangMessage(language, QStringLiteral("PreviewCount"),
                                                       QStringLiteral("%1 file(s) would be moved."))
                                            .arg(preview.WouldMove)
                                      : UnfinishedText(task, language));
    ShowForm(this);
}
