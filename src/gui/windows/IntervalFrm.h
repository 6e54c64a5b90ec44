#pragma once

#include <QString>
#include <QWidget>

namespace Ui {
class TFrmInterval;
}

// Chooses and saves the interval of the move cycle.
class TFrmInterval : public QWidget {
    Q_OBJECT
public:
    explicit TFrmInterval(QWidget *parent = nullptr);
    ~TFrmInterval() override;

    // The language of the dialog's texts, taken from the main window at each showing.
    QString DialogLanguage;

signals:
    // Save stored an interval, which the countdown takes at its next reset.
    void IntervalSaved();

private:
    void FormCreate();
    void btnSaveClick();
    void FormShow();

    Ui::TFrmInterval *ui;
};

extern TFrmInterval *FrmInterval;
