#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class ChosenLanguage;

namespace Ui {
class TFrmInterval;
}

// Chooses and saves the interval of the move cycle.
class TFrmInterval : public QWidget {
    Q_OBJECT
public:
    // The dialog speaks the chosen language, taken at each showing.
    explicit TFrmInterval(const ChosenLanguage &language, QWidget *parent = nullptr);
    ~TFrmInterval() override;

    // The language of the dialog's texts, the chosen one as of its last showing.
    QString DialogLanguage;

signals:
    // Save stored an interval, which the countdown takes at its next reset.
    void IntervalSaved();

private:
    void FormCreate();
    void btnSaveClick();
    void FormShow();

    const ChosenLanguage &m_language;
    Ui::TFrmInterval *ui;
    // A stored part of the interval that is not a whole number, until an interval is saved.
    std::optional<QString> m_storedNotANumber;
};

extern TFrmInterval *FrmInterval;
