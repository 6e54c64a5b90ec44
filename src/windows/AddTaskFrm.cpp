// The generated layout comes first: its parameters bear the global window names.
#include "ui_AddTaskFrm.h"

#include "windows/AddTaskFrm.h"

#include "platform/AutoSizeLabel.h"
#include "platform/ErrorHandler.h"
#include "platform/FolderPicker.h"
#include "platform/Form.h"
#include "platform/MessageStamp.h"
#include "settings/TaskSlots.h"
#include "settings/TaskWarnings.h"
#include "translation/LangHelper.h"
#include "windows/AccessKeys.h"
#include "windows/Dialog.h"
#include "windows/MainFrm.h"


// Null until ApplicationWindows has made the dialog, and null again once it starts tearing down,
// so users of the pointer test it first.
TFrmAddTask *FrmAddTask = nullptr;

TFrmAddTask::TFrmAddTask(QWidget *parent) : QWidget(parent), ui(new Ui::TFrmAddTask)
{
    ui->setupUi(this);
    // Fixes the dialog at the size it has now, so setupUi must have given it the designed size
    // before.
    SetUpDialogWindow(this);
    SetDefaultButton(this, ui->btnAddTask);
    AutoSizeLabels(this);
    MarkAsStatusLine(ui->lblMsg);
    // An access key in a label's text moves the focus to the label's buddy; a label without one
    // has no box to hand it to.
    ui->lblFileType->setBuddy(ui->cbFileType);
    ui->lblFrom->setBuddy(ui->edFrom);
    ui->lblTo->setBuddy(ui->edTo);
    AssignAccessKeys(this);
    OnClick(ui->edFrom, [this] { edFromClick(); });
    OnClick(ui->edTo, [this] { edToClick(); });
    connect(ui->btnAddTask, &QPushButton::clicked, this, Guarded([this] { btnAddTaskClick(); }));
    connect(ui->btnClean, &QPushButton::clicked, this, Guarded([this] { btnCleanClick(); }));
    new FormShowFilter(this, [this] { FormShow(); });
}

TFrmAddTask::~TFrmAddTask()
{
    delete ui;
}

QStringList TFrmAddTask::FileTypeChoices() const
{
    QStringList choices;
    for (int index = 0; index < ui->cbFileType->count(); ++index)
        choices.append(ui->cbFileType->itemText(index));
    return choices;
}

void TFrmAddTask::edFromClick()
{
    // The instruction texts are the same in every language.
    if (const auto folder = PickFolder(this, QStringLiteral("选择源文件目录")))
        ui->edFrom->setText(*folder);
}

void TFrmAddTask::edToClick()
{
    if (const auto folder = PickFolder(this, QStringLiteral("选择目标目录")))
        ui->edTo->setText(*folder);
}

// The language is read here, at each showing, so a change made in the main window while the dialog
// is open reaches it only when it is shown again.
void TFrmAddTask::FormShow()
{
    DialogLanguage = FrmMain ? FrmMain->CurrentLanguage() : QString();
    TranslateForm(this, DialogLanguage);
    const QString pickHint = GetLangMessage(DialogLanguage, QStringLiteral("PickFolderHint"),
                                            QStringLiteral("Click to choose a folder, or type a full path"));
    ui->edFrom->setPlaceholderText(pickHint);
    ui->edTo->setPlaceholderText(pickHint);
}

void TFrmAddTask::ShowMessage(const QString &separator, const QString &key, const QString &defaultMessage)
{
    const QString message = GetLangMessage(DialogLanguage, key, defaultMessage);
    SetLabelText(ui->lblMsg, MessageStamp() + separator + message);
}

// Checks, warns, stores and reports, in that order; each step that stops the addition leaves its
// own message in lblMsg, and the boxes keep their texts.
void TFrmAddTask::btnAddTaskClick()
{
    const QString fileType = ui->cbFileType->currentText();
    const QString from = ui->edFrom->text();
    const QString to = ui->edTo->text();
    const QString blank = QStringLiteral(" ");
    if (const std::optional<LangMessageKey> problem = TaskTextsProblem(fileType, from, to))
        return ShowMessage(blank, problem->Key, problem->Default);
    if (WarnBeforeStoring(fileType, from, to))
        return;
    // The result is either a slot number or one of the two failure values, so both must be ruled
    // out before it is shown as a number.
    const int slot = AddTaskToFreeSlot(fileType, from, to);
    if (slot == NoFreeSlot)
        return ShowMessage(blank, QStringLiteral("AddTaskTip"), QStringLiteral("Most can only add 20 tasks!"));
    if (slot == TaskNotWritten)
        return ShowMessage(blank, SaveFailedKey, SaveFailedDefault);
    // The slot number travels in the separator: for slot 3 the label reads the stamp, then "  Task
    // 3  ", then the translated message.
    ShowMessage(QStringLiteral("  Task ") + QString::number(slot) + QStringLiteral("  "), QStringLiteral("SaveResult"),
                QStringLiteral(" Save successfully!"));
    emit TasksStored();
}

// The first Add with texts that earn a warning remembers them and returns true; a second Add with
// the same three finds them equal, forgets them and returns false, so the task is stored. A third
// Add would warn again, and changing one box in between starts over with the new texts.
bool TFrmAddTask::WarnBeforeStoring(const QString &fileType, const QString &from, const QString &to)
{
    const QStringList texts{fileType, from, to};
    if (texts == m_warnedTexts) {
        m_warnedTexts.clear();
        return false;
    }
    m_warnedTexts.clear();
    const std::optional<TaskWarning> warning = FirstTaskWarning(fileType, from, to);
    if (!warning)
        return false;
    m_warnedTexts = texts;
    const QString message = GetLangMessage(DialogLanguage, warning->Key, warning->Default);
    SetLabelText(ui->lblMsg, MessageStamp() + u' ' + (warning->Argument ? message.arg(warning->Argument) : message));
    return true;
}

// The signal goes out only after the slots were cleared, so listeners do not reload on a failure.
void TFrmAddTask::btnCleanClick()
{
    if (!ClearAllTasks())
        return ShowMessage(QStringLiteral(" "), SaveFailedKey, SaveFailedDefault);
    ShowMessage(QStringLiteral(" "), QStringLiteral("CleanResult"), QStringLiteral("Clean All Task successfully!"));
    emit TasksStored();
}
