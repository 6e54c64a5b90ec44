// The generated layout comes first: its parameters bear the global window names.
#include "ui_AddTaskFrm.h"

#include "gui/windows/AddTaskFrm.h"

#include "core/platform/MessageStamp.h"
#include "core/settings/TaskSlots.h"
#include "core/settings/TaskWarnings.h"
#include "core/translation/LangHelper.h"
#include "gui/widgets/AutoSizeLabel.h"
#include "gui/widgets/ErrorHandler.h"
#include "gui/widgets/Form.h"
#include "gui/widgets/TranslateForm.h"
#include "gui/windows/AccessKeys.h"
#include "gui/windows/Dialog.h"
#include "gui/windows/EditTaskFrm.h"
#include "gui/windows/MainFrm.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QSpinBox>


TFrmAddTask *FrmAddTask = nullptr;

TFrmAddTask::TFrmAddTask(QWidget *parent) : QWidget(parent), ui(new Ui::TFrmAddTask)
{
    ui->setupUi(this);
    SetUpDialogWindow(this);
    SetDefaultButton(this, ui->btnAddTask);
    AutoSizeLabels(this);
    // Without this mark, showing the dialog again could replace the last message with the label's
    // built-in text.
    MarkAsStatusLine(ui->lblMsg);
    ui->lblFileType->setBuddy(ui->cbFileType);
    ui->lblFrom->setBuddy(ui->edFrom);
    ui->lblTo->setBuddy(ui->edTo);
    // Comes before the access keys, so that the Options button gets its letter too, and before the
    // connections, which need the button to exist.
    CreateOptions();
    AssignAccessKeys(this);
    OnClick(ui->edFrom, [this] { edFromClick(); });
    OnClick(ui->edTo, [this] { edToClick(); });
    connect(ui->btnAddTask, &QPushButton::clicked, this, Guarded([this] { btnAddTaskClick(); }));
    connect(m_optionsButton, &QPushButton::clicked, this, Guarded([this] { btnOptionsClick(); }));
    connect(ui->btnClean, &QPushButton::clicked, this, Guarded([this] { btnCleanClick(); }));
    new FormShowFilter(this, [this] { FormShow(); });
}

TFrmAddTask::~TFrmAddTask()
{
    delete ui;
}

void TFrmAddTask::CreateOptions()
{
    // Left of Add, below the status line; the keyboard reaches it after the designed controls.
    m_optionsButton = new QPushButton(QStringLiteral("Options"), this);
    m_optionsButton->setObjectName(QStringLiteral("btnOptions"));
    m_optionsButton->setGeometry(16, 168, 97, 25);
    // As a popup the frame is a window of its own, yet TranslateForm leaves out only plain windows
    // and dialogs, so its texts are translated along with this form's.
    m_options = new QFrame(this, Qt::Popup);
    m_options->setObjectName(QStringLiteral("AddTaskOptions"));
    m_options->setFrameShape(QFrame::StyledPanel);
    // The names, and so the texts, are those of the Edit dialog's options.
    auto *minAgeLabel = new QLabel(QStringLiteral("Only files unchanged for at least (seconds):"), m_options);
    minAgeLabel->setObjectName(QStringLiteral("lblMinAge"));
    m_minAge = new QSpinBox(m_options);
    m_minAge->setObjectName(QStringLiteral("seMinAge"));
    m_minAge->setRange(0, TFrmEditTask::MaxMinAgeSeconds);
    minAgeLabel->setBuddy(m_minAge);
    m_keepBoth = new QCheckBox(QStringLiteral("When the name is taken in the target folder, keep both (numbered name)"),
                               m_options);
    m_keepBoth->setObjectName(QStringLiteral("cbKeepBoth"));
    m_watch = new QCheckBox(TFrmEditTask::WatchCaption, m_options);
    m_watch->setObjectName(QStringLiteral("cbWatch"));
    auto *layout = new QFormLayout(m_options);
    layout->addRow(minAgeLabel, m_minAge);
    layout->addRow(m_keepBoth);
    layout->addRow(m_watch);
    CloseOnEscape(m_options);
    // The call for the dialog passes over the popup's controls, as they belong to another window.
    // Letters are given afresh here, so one may occur in both.
    AssignAccessKeys(m_options);
}

void TFrmAddTask::btnOptionsClick()
{
    // The texts may have changed length with the language since the last opening, so the size is
    // worked out each time.
    m_options->adjustSize();
    // A popup is placed in screen coordinates: the point (0, 25) of a button 25 pixels high is its
    // lower left corner, so the options open right below it.
    m_options->move(m_optionsButton->mapToGlobal(QPoint(0, m_optionsButton->height())));
    m_options->show();
    m_minAge->setFocus(Qt::PopupFocusReason);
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
    // When no folder comes back, the text already in the field stays.
    if (const auto folder = PickTaskFolder(this, TaskFolder::From))
        ui->edFrom->setText(*folder);
}

void TFrmAddTask::edToClick()
{
    if (const auto folder = PickTaskFolder(this, TaskFolder::To))
        ui->edTo->setText(*folder);
}

void TFrmAddTask::FormShow()
{
    // Kept for the messages that follow while the dialog is open. Without a main window it is
    // empty.
    DialogLanguage = FrmMain ? FrmMain->CurrentLanguage() : QString();
    TranslateForm(this, DialogLanguage);
    // TranslateForm does not handle line edits, so the placeholders are set here on each showing.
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

void TFrmAddTask::btnAddTaskClick()
{
    const QString fileType = ui->cbFileType->currentText();
    const QString from = ui->edFrom->text();
    const QString to = ui->edTo->text();
    const QString blank = QStringLiteral(" ");
    // Texts with a problem stop here on every click, whereas a warning further down gives way to a
    // second click; nothing is stored before both checks are passed.
    if (const std::optional<LangMessageKey> problem = TaskTextsProblem(fileType, from, to))
        return ShowMessage(blank, problem->Key, problem->Default);
    if (WarnBeforeStoring(fileType, from, to))
        return;
    TaskRecord task{fileType, from, to};
    task.MinAgeSeconds = m_minAge->value();
    task.KeepBoth = m_keepBoth->isChecked();
    task.Watch = m_watch->isChecked();
    const int slot = AddTaskToFreeSlot(task);
    // The result is either a slot number or one of two failure marks, so both marks are ruled out
    // before it is shown as a number.
    if (slot == NoFreeSlot)
        return ShowMessage(blank, QStringLiteral("AddTaskTip"), QStringLiteral("Most can only add 20 tasks!"));
    if (slot == TaskNotWritten)
        return ShowMessage(blank, SaveFailedKey, SaveFailedDefault);
    // For slot 3 the separator is "  Task 3  ", so the label shows the stamp, the task's number
    // and then the translated result.
    ShowMessage(QStringLiteral("  Task ") + QString::number(slot) + QStringLiteral("  "), QStringLiteral("SaveResult"),
                QStringLiteral(" Save successfully!"));
    emit TasksStored();
}

bool TFrmAddTask::WarnBeforeStoring(const QString &fileType, const QString &from, const QString &to)
{
    const QStringList texts{fileType, from, to};
    // A second click with the same texts counts as consent. Click one remembers the texts and
    // returns true; click two finds them equal, forgets them and returns false, so the task is
    // stored; click three would warn again. Only the three texts are compared, so changing an
    // option in between asks for no new warning.
    if (texts == m_warnedTexts) {
        m_warnedTexts.clear();
        return false;
    }
    // Other texts end the earlier consent: after a warning for A, a click that checks B makes A
    // warn anew.
    m_warnedTexts.clear();
    const std::optional<TaskWarning> warning = FirstTaskWarning(fileType, from, to);
    if (!warning)
        return false;
    m_warnedTexts = texts;
    const QString message = GetLangMessage(DialogLanguage, warning->Key, warning->Default);
    // Not every warning has an argument; without one the message is shown as it is.
    SetLabelText(ui->lblMsg, MessageStamp() + u' ' + (warning->Argument ? message.arg(warning->Argument) : message));
    return true;
}

void TFrmAddTask::btnCleanClick()
{
    // A failed clearing ends with its message, and TasksStored is not emitted.
    if (!ClearAllTasks())
        return ShowMessage(QStringLiteral(" "), SaveFailedKey, SaveFailedDefault);
    ShowMessage(QStringLiteral(" "), QStringLiteral("CleanResult"), QStringLiteral("Clean All Task successfully!"));
    emit TasksStored();
}
