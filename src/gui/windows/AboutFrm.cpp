// The generated layout comes first: its parameters bear the global window names.
#include "ui_AboutFrm.h"

#include "gui/windows/AboutFrm.h"

#include "Version.h"
#include "core/translation/ChosenLanguage.h"
#include "core/translation/LangHelper.h"
#include "core/translation/LanguageSelection.h"
#include "gui/widgets/AutoSizeLabel.h"
#include "gui/widgets/Form.h"
#include "gui/widgets/TranslateForm.h"
#include "gui/windows/Dialog.h"


TFrmAbout *FrmAbout = nullptr;

namespace {
// The version line names the version where its text holds %1.
void FillInVersion(QLabel *line)
{
    if (line->text().contains(u"%1"))
        SetLabelText(line, line->text().arg(QLatin1StringView(TovraneShortVersion)));
}
} // namespace

TFrmAbout::TFrmAbout(const ChosenLanguage &language, QWidget *parent)
    : QWidget(parent), m_language(language), ui(new Ui::TFrmAbout)
{
    ui->setupUi(this);
    SetUpDialogWindow(this);
    FillInVersion(ui->lblVersion);
    CreateSubtitle();
    AutoSizeLabels(this);
    OnClick(ui->imgLogo, [this] { imgLogoClick(); });
    OnClick(ui->imgLogoCN, [this] { imgLogoClick(); });
    new FormShowFilter(this, [this] { FormShow(); });
}

TFrmAbout::~TFrmAbout()
{
    // The layout object is a plain struct, not a QObject, so Qt's parent chain does not free it;
    // the widgets it points to go with the window.
    delete ui;
}

void TFrmAbout::CreateSubtitle()
{
    // The Chinese banner leaves room for its subtitle, which comes from the language file.
    auto *subtitle = new QLabel(QStringLiteral("Moves your files, safely, on time"), ui->imgLogoCN);
    // The name is the language key: TranslateForm looks up lblSubtitle.Caption, and reaches this
    // label as a child of the banner.
    subtitle->setObjectName(QStringLiteral("lblSubtitle"));
    subtitle->setStyleSheet(QStringLiteral("color: #cfe3f5; background: transparent;"));
    QFont font = subtitle->font();
    font.setPixelSize(13);
    subtitle->setFont(font);
    subtitle->move(22, 60);
}

void TFrmAbout::imgLogoClick()
{
    const QString language = m_language.Name();
    OpenOrSay(HomePageAddress(language), language);
}

void TFrmAbout::FormShow()
{
    const QString language = m_language.Name();
    const bool chinese = IsChineseLanguage(language);
    ui->imgLogoCN->setVisible(chinese);
    ui->imgLogo->setVisible(!chinese);
    TranslateForm(this, language);
    FillInVersion(ui->lblVersion);
    const QString productName = GetLangText(language, QStringLiteral("FrmMain.Caption"));
    if (!productName.isEmpty())
        SetLabelText(ui->lblSoftName, productName);
}
