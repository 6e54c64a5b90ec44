// The generated layout comes first: its parameters bear the global window names.
#include "ui_AboutFrm.h"

#include "windows/AboutFrm.h"

#include "moving/ShellHelper.h"
#include "platform/AutoSizeLabel.h"
#include "platform/ErrorHandler.h"
#include "platform/Form.h"
#include "translation/LangHelper.h"
#include "translation/LanguageSelection.h"
#include "windows/Dialog.h"
#include "windows/MainFrm.h"

#include <QMouseEvent>

TFrmAbout *FrmAbout = nullptr;

namespace {
// Falls back to the default language while there is no main window.
QString MainWindowLanguage()
{
    return FrmMain ? FrmMain->CurrentLanguage() : DefaultLanguage;
}
} // namespace

TFrmAbout::TFrmAbout(QWidget *parent) : QWidget(parent), ui(new Ui::TFrmAbout)
{
    ui->setupUi(this);
    SetUpDialogWindow(this);
    AutoSizeLabels(this);
    // Clicks on either logo arrive through eventFilter.
    ui->imgLogo->installEventFilter(this);
    ui->imgLogoCN->installEventFilter(this);
    new FormShowFilter(this, [this] { FormShow(); });
}

TFrmAbout::~TFrmAbout()
{
    delete ui;
}

// Acts when the left button is released over a logo, then passes the event on, so the logo still
// gets its normal handling.
bool TFrmAbout::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == ui->imgLogo || watched == ui->imgLogoCN) && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        RunHandler([this] { imgLogoClick(); });
    return QWidget::eventFilter(watched, event);
}

void TFrmAbout::imgLogoClick()
{
    OpenWithShell(HomePageAddress(MainWindowLanguage()));
}

// Exactly one of the two logos is made visible, by the same language test that picks the home page
// address.
void TFrmAbout::FormShow()
{
    const QString language = MainWindowLanguage();
    const bool chinese = IsChineseLanguage(language);
    ui->imgLogoCN->setVisible(chinese);
    ui->imgLogo->setVisible(!chinese);
    TranslateForm(this, language);
    // Taken after TranslateForm, so the main window's translated caption replaces whatever text
    // the label was given there. An empty result means no caption was found, and the label keeps
    // its text.
    const QString productName = GetLangText(language, QStringLiteral("FrmMain.Caption"));
    if (!productName.isEmpty())
        SetLabelText(ui->lblSoftName, productName);
}
