#pragma once

#include <QWidget>

class ChosenLanguage;

namespace Ui {
class TFrmAbout;
}

// The product's name, version, date and licence under a banner that leads to the home page.
class TFrmAbout : public QWidget {
    Q_OBJECT
public:
    // The dialog speaks the chosen language, taken at each showing and banner click.
    explicit TFrmAbout(const ChosenLanguage &language, QWidget *parent = nullptr);
    ~TFrmAbout() override;

private:
    void CreateSubtitle();
    void imgLogoClick();
    void FormShow();

    const ChosenLanguage &m_language;
    Ui::TFrmAbout *ui;
};

extern TFrmAbout *FrmAbout;
