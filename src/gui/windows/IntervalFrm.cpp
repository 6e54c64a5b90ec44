// The generated layout comes first: its parameters bear the global window names.
#include "ui_IntervalFrm.h"

#include "gui/windows/IntervalFrm.h"

#include "core/platform/MessageStamp.h"
#include "core/scheduling/Countdown.h"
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

// The main window tests this pointer before it shows the dialog: while it is null, the interval
// button does nothing.
TFrmInterval *FrmInterval = nullptr;

namespace {

// Both limits are included, so the hour list has 49 entries, 00 to 48, and the minute and second
// lists have 60 each.
constexpr int LastHour = 48;
constexpr int LastMinuteOrSecond = 59;

// Empty text, text with other characters and numbers too large for an int all give no value. Base
// 10 is fixed, so "08" reads as 8. A negative number does convert; SelectNumber then finds no item
// for it.
std::optional<int> ToWholeNumber(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Selects the item that shows the number; a number without an item leaves the list without a selection.
void SelectNumber(QComboBox *list, int number)
{
    // An item's index equals the number it shows, because FormCreate adds them from 0 upwards
    // without gaps. With 49 hours, 48 selects the last item and 49 gives -1, which is no
    // selection.
    list->setCurrentIndex(number >= 0 && number < list->count() ? number : -1);
}

} // namespace

TFrmInterval::TFrmInterval(const ChosenLanguage &language, QWidget *parent)
    : QWidget(parent), m_language(language), ui(new Ui::TFrmInterval)
{
    ui->setupUi(this);
    SetUpDialogWindow(this);
    SetDefaultButton(this, ui->btnSave);
    AutoSizeLabels(this);
    MarkAsStatusLine(ui->lblMsg);
    AssignAccessKeys(this);
    connect(ui->btnSave, &QPushButton::clicked, this, Guarded([this] { btnSaveClick(); }));
    new FormShowFilter(this, [this] { FormShow(); });
    RunHandler([this] { FormCreate(); });
}

TFrmInterval::~TFrmInterval()
{
    // Frees only the generated structure of pointers. The widgets are children of this window and
    // are deleted by QWidget.
    delete ui;
}

void TFrmInterval::FormCreate()
{
    for (int hour = 0; hour <= LastHour; ++hour)
        ui->cbHour->addItem(TwoDigits(hour));
    for (int value = 0; value <= LastMinuteOrSecond; ++value) {
        ui->cbMinute->addItem(TwoDigits(value));
        ui->cbSecond->addItem(TwoDigits(value));
    }
    // A list selects its first item when it is filled, which would look like a stored 00:00:00, so
    // the selection is taken away until the stored values are known.
    for (QComboBox *list : {ui->cbHour, ui->cbMinute, ui->cbSecond})
        list->setCurrentIndex(-1);
    // All three are converted before any is selected: a part that is no
    // number selects none, is told at once by the error handling, and again
    // in the status line when the dialog is shown.
    const IntervalParts stored = LoadIntervalParts();
    const std::optional<int> hour = ToWholeNumber(stored.Hour);
    const std::optional<int> minute = ToWholeNumber(stored.Minute);
    const std::optional<int> second = ToWholeNumber(stored.Second);
    if (!hour || !minute || !second) {
        // The first bad part in the order hour, minute, second is the one kept and reported.
        // Stored parts "1", "x" and "y" leave all three lists unselected and keep "x".
        m_storedNotANumber = !hour ? stored.Hour : !minute ? stored.Minute : stored.Second;
        HandleError(u'\'' + *m_storedNotANumber + QStringLiteral("' is not a valid whole number"));
        return;
    }
    SelectNumber(ui->cbHour, *hour);
    SelectNumber(ui->cbMinute, *minute);
    SelectNumber(ui->cbSecond, *second);
}

void TFrmInterval::btnSaveClick()
{
    const bool saved = SaveInterval(ui->cbHour->currentText().trimmed(), ui->cbMinute->currentText().trimmed(),
                                    ui->cbSecond->currentText().trimmed());
    const QString message = saved ? GetLangMessage(DialogLanguage, QStringLiteral("SaveResult"),
                                                   QStringLiteral("Save successfully!"))
                                  : SaveFailedText(DialogLanguage);
    SetLabelText(ui->lblMsg, MessageStamp() + QStringLiteral("  ") + message);
    // A failed save keeps the remembered bad part, so FormShow tells of it again at the next
    // showing. IntervalSaved is emitted last, when the dialog's own state is settled.
    if (saved) {
        m_storedNotANumber.reset();
        emit IntervalSaved();
    }
}

void TFrmInterval::FormShow()
{
    // Taken before any text is built, as the form's texts and the message below both use it.
    // btnSaveClick uses it too, so its messages stay in the language the dialog was shown in.
    DialogLanguage = m_language.Name();
    TranslateForm(this, DialogLanguage);
    if (m_storedNotANumber)
        SetLabelText(ui->lblMsg, MessageStamp() + QStringLiteral("  ") +
                                     FillIn(GetLangMessage(DialogLanguage, QStringLiteral("IntervalNotANumber"),
                                                           QStringLiteral("The saved interval holds '%1', not a whole "
                                                                          "number: choose the interval and save it.")),
                                            {*m_storedNotANumber}));
}
