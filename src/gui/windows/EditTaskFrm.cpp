/*
 * Lets the user change one stored task and writes it back to the settings. Edit keeps a copy of
 * the task and the language, fills the fields from them and shows the window. Save lays the fields
 * over that copy, has the result checked, and either shows the problems or stores the task, hides
 * the window and emits Saved with the undo record. The kept copy and language serve both steps, so
 * Edit has to run before Save.
 */
#include "gui/windows/EditTaskFrm.h"

#include "core/translation/LangHelper.h"
#include "core/translation/SettingsProblemText.h"
#include "gui/widgets/ErrorHandler.h"
#include "gui/widgets/Form.h"
#include "gui/widgets/TranslateForm.h"
#include "gui/windows/AccessKeys.h"
#include "gui/windows/Dialog.h"
#include "gui/windows/TaskOptions.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TFrmEditTask::TFrmEditTask(QWidget *parent)
    : QWidget(parent), m_fileType(new QComboBox(this)), m_from(new QLineEdit(this)), m_to(new QLineEdit(this)),
      m_options(new TaskOptions(this)), m_message(new QLabel(this))
{
    setObjectName(QStringLiteral("FrmEditTask"));
    setWindowTitle(QStringLiteral("Edit Task"));
    m_fileType->setObjectName(QStringLiteral("cbEditFileType"));
    KeepTypedText(m_fileType);
    m_from->setObjectName(QStringLiteral("edEditFrom"));
    m_to->setObjectName(QStringLiteral("edEditTo"));
    m_message->setObjectName(QStringLiteral("lblEditMsg"));
    m_message->setStyleSheet(QStringLiteral("color: #ff0000;"));
    auto *save = new QPushButton(QStringLiteral("Save"), this);
    save->setObjectName(QStringLiteral("btnEditSave"));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnEditCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    buttons->addStretch();

    // The labels share their names, and so their texts, with the Add Task dialog's.
    const auto label = [this](const char *name, const QString &text) {
        auto *created = new QLabel(text, this);
        created->setObjectName(QString::fromLatin1(name));
        return created;
    };
    auto *layout = new QFormLayout(this);
    layout->addRow(label("lblFileType", QStringLiteral("File Type:")), m_fileType);
    layout->addRow(label("lblFrom", QStringLiteral("From:")), m_from);
    layout->addRow(label("lblTo", QStringLiteral("To:")), m_to);
    layout->addRow(m_options);
    layout->addRow(m_message);
    layout->addRow(buttons);
    m_from->setMinimumWidth(280);
    SetUpDialogWindow(this);
    SetDefaultButton(this, save);
    AssignAccessKeys(this);
    // The dialog takes the size its rows ask for each time its texts change
    // (each language has texts of its own length).
    layout->setSizeConstraint(QLayout::SetFixedSize);

    OnClick(m_from, [this] { PickFrom(); });
    OnClick(m_to, [this] { PickTo(); });
    connect(save, &QPushButton::clicked, this, Guarded([this] { Save(); }));
    // Nothing is stored; the next Edit shows the stored task again.
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
}

void TFrmEditTask::Edit(const TaskRecord &task, const QStringList &fileTypes, const QString &language)
{
    // Copied whole: Save starts from this copy, so parts of the record that no control here shows
    // are stored again unchanged.
    m_task = task;
    m_language = language;
    // One window serves one Edit after another; without clearing, the file types of the last call
    // would stay in the list.
    m_fileType->clear();
    m_fileType->addItems(fileTypes);
    // Adding items to an empty list selects the first of them, so the task's own type is set
    // afterwards.
    m_fileType->setCurrentText(task.FileType);
    m_from->setText(task.From);
    m_to->setText(task.To);
    m_options->Show(task);
    m_message->clear();
    TranslateForm(this, language);
    ShowForm(this);
}

// An empty result from the picker leaves the typed folder as it was. The present text goes in as
// the picker's starting value, and the stored task is not touched until Save.
void TFrmEditTask::PickFrom()
{
    if (const auto folder = PickTaskFolder(this, TaskFolder::From, m_from->text()))
        m_from->setText(*folder);
}

void TFrmEditTask::PickTo()
{
    if (const auto folder = PickTaskFolder(this, TaskFolder::To, m_to->text()))
        m_to->setText(*folder);
}

void TFrmEditTask::ShowMessage(const QString &key, const QString &defaultMessage)
{
    m_message->setText(GetLangMessage(m_language, key, defaultMessage));
}

// When no problem in the list refuses the task, a last line tells the user that pressing Save
// again stores it. A refusing problem leaves that line out, since repeating Save would not help.
void TFrmEditTask::ShowProblems(const QList<TaskProblem> &problems)
{
    QString text = ProblemList(problems, m_language);
    if (!RefusesTask(problems))
        text += u'\n' + GetLangMessage(m_language, QStringLiteral("SaveAgainStores"),
                                       QStringLiteral("Save again stores it as it stands."));
    m_message->setText(text);
}

void TFrmEditTask::Save()
{
    TaskRecord task = m_task;
    task.FileType = m_fileType->currentText();
    task.From = m_from->text();
    task.To = m_to->text();
    task = m_options->AppliedTo(task);
    const QList<TaskProblem> problems = TaskProblems(task);
    // Nothing has been written when the gate declines. The window stays open with its fields, to
    // be corrected or, where ShowProblems offers it, saved again.
    if (!m_warnings.LetsStore(task, problems))
        return ShowProblems(StandingProblems(problems));
    TaskSlotsUndo undo;
    // A failed write returns before m_task changes and before Saved is emitted, so the next Save
    // starts from the same record.
    if (!SaveTask(task, &undo))
        return m_message->setText(SaveFailedText(m_language));
    // From here on the copy matches the stored task. The window is hidden before Saved goes out,
    // so receivers run with the dialog already gone.
    m_task = task;
    hide();
    emit Saved(task, undo);
}
