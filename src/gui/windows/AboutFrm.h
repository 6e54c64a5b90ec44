#pragma once

#include <QWidget>

namespace Ui {
class TFrmAbout;
}

// The product's name, version, date and licence under a banner that leads to the home page.
class TFrmAbout : public QWidget {
    Q_OBJECT
public:
    explicit TFrmAbout(QWidget *parent = nullptr);
    ~TFrmAbout() override;

private:
    void CreateSubtitle();
    void imgLogoClick();
    void FormShow();

    Ui::TFrmAbout *ui;
};

extern TFrmAbout *FrmAbout;
