#pragma once

#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace Ui {
class TFrmAddTask;
}
class QCheckBox;
class QFrame;
class QSpinBox;

// Enters one move task into the first free slot, or empties all slots.
class TFrmAddTask : public QWidget {
    Q_OBJECT
public:
    explicit TFrmAddTask(QWidget *parent = nullptr);
    ~TFrmAddTask() override;

    // The language of the dialog's texts, taken from the main window at each showing.
    QString DialogLanguage;
    // The file types that the dialog offers, for other dialogs that ask for one.
    QStringList FileTypeChoices() const;

signals:
    // Add or Clean All Task changed the stored tasks.
    void TasksStored();

private:
    void edFromClick();
    void edToClick();
    void FormShow();
    void btnAddTaskClick();
    void btnCleanClick();

    // The options that Edit offers too, in a popup under the Options button:
    // the designed controls keep their places.
    void CreateOptions();
    void btnOptionsClick();
    void ShowMessage(const QString &separator, const QString &key, const QString &defaultMessage);
    // A warning about the boxes' task, shown once: pressing Add again with
    // the same texts stores it. False when there is nothing to warn of.
    bool WarnBeforeStoring(const QString &fileType, const QString &from, const QString &to);

    Ui::TFrmAddTask *ui;
    QPushButton *m_optionsButton = nullptr;
    QFrame *m_options = nullptr;
    QSpinBox *m_minAge = nullptr;
    QCheckBox *m_keepBoth = nullptr;
    QCheckBox *m_watch = nullptr;
    // The texts of the last warning, which the user may store by pressing Add again.
    QStringList m_warnedTexts;
};

extern TFrmAddTask *FrmAddTask;
