// The generated layout comes first: its parameters bear the global window names.
#include "ui_AddTaskFrm.h"

#include "gui/windows/AddTaskFrm.h"

#include "core/platform/MessageStamp.h"
#include "core/settings/TaskSlots.h"
#include "core/translation/ChosenLanguage.h"
#include "core/translation/LangHelper.h"
#include "core/translation/SettingsProblemText.h"
#include "gui/widgets/AutoSizeLabel.h"
#include "gui/widgets/ErrorHandler.h"
#include "gui/widgets/Form.h"
#include "gui/widgets/TranslateForm.h"
#include "gui/windows/AccessKeys.h"
#include "gui/windows/Dialog.h"
#include "gui/windows/TaskOptions.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>


// Points to the dialog while ApplicationWindows holds it, and is null otherwise.
TFrmAddTask *FrmAddTask = nullptr;

namespace {
// The designed height of the client area, and the list of a task's problems below the buttons.
constexpr int DesignedHeight = 225;
// The height of 0 is a placeholder: ShowProblemList replaces it with what the wrapped text needs
// at this width.
constexpr QRect ProblemListPlace(16, 200, 342, 0);
} // namespace

TFrmAddTask::TFrmAddTask(const ChosenLanguage &language, QWidget *parent)
    : QWidget(parent), m_language(language), ui(new Ui::TFrmAddTask), m_problemList(new QLabel(this))
{
    ui->setupUi(this);
    ui->cbFileType->addItems(OfferedFileTypes);
    // Fixes the window at its current size, so the designed layout must already be in place.
    SetUpDialogWindow(this);
    SetDefaultButton(this, ui->btnAddTask);
    AutoSizeLabels(this);
    MarkAsStatusLine(ui->lblMsg);
    ui->lblFileType->setBuddy(ui->cbFileType);
    ui->lblFrom->setBuddy(ui->edFrom);
    ui->lblTo->setBuddy(ui->edTo);
    KeepTypedText(ui->cbFileType);
    m_problemList->setObjectName(QStringLiteral("lblProblems"));
    m_problemList->setWordWrap(true);
    m_problemList->setStyleSheet(QStringLiteral("color: #ff0000;"));
    m_problemList->hide();
    CreateOptions();
    // Runs after CreateOptions so that the Options button gets a key too, and before the first
    // showing, when FormShow translates the captions.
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
    // Frees just the structure of pointers; the widgets are children of the dialog. It has to
    // happen here, where the generated type is complete.
    delete ui;
}

void TFrmAddTask::CreateOptions()
{
    // Left of Add, below the status line; the keyboard reaches it after the designed controls.
    m_optionsButton = new QPushButton(QStringLiteral("Options"), this);
    m_optionsButton->setObjectName(QStringLiteral("btnOptions"));
    m_optionsButton->setGeometry(16, 168, 97, 25);
    // The popup is a window of its own although the dialog owns it, so it needs its own Esc
    // handling and access keys below.
    m_optionsPopup = new QFrame(this, Qt::Popup);
    m_optionsPopup->setObjectName(QStringLiteral("AddTaskOptions"));
    m_optionsPopup->setFrameShape(QFrame::StyledPanel);
    m_options = new TaskOptions(m_optionsPopup);
    (new QVBoxLayout(m_optionsPopup))->addWidget(m_options);
    CloseOnEscape(m_optionsPopup);
    AssignAccessKeys(m_optionsPopup);
}

void TFrmAddTask::btnOptionsClick()
{
    // Sized before it is shown, so it opens at the size its options need. The position is in
    // screen coordinates: the button's lower left corner, 193 pixels down the dialog (168 + 25).
    m_optionsPopup->adjustSize();
    m_optionsPopup->move(m_optionsButton->mapToGlobal(QPoint(0, m_optionsButton->height())));
    m_optionsPopup->show();
    m_options->FirstControl()->setFocus(Qt::PopupFocusReason);
}

void TFrmAddTask::edFromClick()
{
    // Without a folder from the picker the box keeps its text.
    if (const auto folder = PickTaskFolder(this, TaskFolder::From, ui->edFrom->text()))
        ui->edFrom->setText(*folder);
}

void TFrmAddTask::edToClick()
{
    if (const auto folder = PickTaskFolder(this, TaskFolder::To, ui->edTo->text()))
        ui->edTo->setText(*folder);
}

void TFrmAddTask::FormShow()
{
    // Copied at each showing, so the messages of an open dialog stay in the language of its
    // captions even if the choice changes meanwhile.
    DialogLanguage = m_language.Name();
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

// Checks the task, stores it and reports the result in the status line. TasksStored goes out after
// a successful write alone, as the main window then announces waiting changes.
void TFrmAddTask::btnAddTaskClick()
{
    const TaskRecord task = m_options->AppliedTo({ui->cbFileType->currentText(), ui->edFrom->text(), ui->edTo->text()});
    const QList<TaskProblem> problems = TaskProblems(task);
    // The gate weighs the problems against the task and decides whether this press may store it; a
    // refused press leaves the slots untouched.
    if (!m_warnings.LetsStore(task, problems))
        return ShowProblems(StandingProblems(problems));
    // Clears the list of an earlier refused attempt and shrinks the dialog back.
    ShowProblemList({});
    const QString blank = QStringLiteral(" ");
    const int slot = AddTaskToFreeSlot(task);
    // The two named results are not slot numbers, so both are ruled out before slot is shown as
    // one.
    if (slot == NoFreeSlot)
        return ShowMessage(blank, QStringLiteral("AddTaskTip"), QStringLiteral("Most can only add 20 tasks!"));
    if (slot == TaskNotWritten)
        return SetLabelText(ui->lblMsg, MessageStamp() + blank + SaveFailedText(DialogLanguage));
    ShowMessage(QStringLiteral("  Task ") + QString::number(slot) + QStringLiteral("  "), QStringLiteral("SaveResult"),
                QStringLiteral(" Save successfully!"));
    emit TasksStored();
}

// Needs at least one problem, because the first is read without a check. For a warning, its own
// text becomes the %1 of the sentence about pressing Add again.
void TFrmAddTask::ShowProblems(const QList<TaskProblem> &problems)
{
    const TaskProblem &first = problems.first();
    QString message = ProblemText(first, DialogLanguage);
    // A warning says what pressing Add again does; a refusal keeps its message as it is.
    if (first.Severity == TaskProblem::Kind::Warning)
        message = FillIn(
            GetLangMessage(DialogLanguage, QStringLiteral("AddAgainStores"), QStringLiteral("%1: Add again stores it.")),
            {message});
    else if (first.Severity == TaskProblem::Kind::Duplicate)
        message = FillIn(GetLangMessage(DialogLanguage, QStringLiteral("AddAgainStoresTwice"),
                                        QStringLiteral("%1: Add again stores it twice.")),
                         {message});
    SetLabelText(ui->lblMsg, MessageStamp() + u' ' + message);
    // One problem fits the status line, so the empty text hides the list; with two or more the
    // list repeats the first one too.
    ShowProblemList(problems.size() > 1 ? ProblemList(problems, DialogLanguage) : QString());
}

void TFrmAddTask::ShowProblemList(const QString &text)
{
    // The dialog grows below its designed height to hold the list, and shrinks back without it.
    m_problemList->setText(text);
    m_problemList->setVisible(!text.isEmpty());
    int height = DesignedHeight;
    if (!text.isEmpty()) {
        QRect place = ProblemListPlace;
        place.setHeight(m_problemList->heightForWidth(place.width()));
        m_problemList->setGeometry(place);
        // QRect's bottom is top + height - 1. A text 51 high ends at 250 and makes the dialog 259
        // high, with 8 pixels free below; one 15 high gives 223, so the designed 225 stays.
        height = std::max(height, place.bottom() + 9);
    }
    // The dialog's size is fixed, so the limits themselves have to move; a plain resize would be
    // held to the old height.
    setFixedHeight(height);
}

void TFrmAddTask::btnCleanClick()
{
    // On failure the message says so and no signal is sent.
    if (!ClearAllTasks())
        return SetLabelText(ui->lblMsg, MessageStamp() + u' ' + SaveFailedText(DialogLanguage));
    ShowMessage(QStringLiteral(" "), QStringLiteral("CleanResult"), QStringLiteral("Clean All Task successfully!"));
    emit TasksStored();
}
