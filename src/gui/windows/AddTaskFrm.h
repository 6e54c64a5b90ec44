#pragma once

#include "core/settings/TaskCheck.h"

#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace Ui {
class TFrmAddTask;
}
class QFrame;
class QLabel;
class TaskOptions;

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
    // Tells the task's problems: the first in the status line, every one of
    // them in the list under the buttons when there are several.
    void ShowProblems(const QList<TaskProblem> &problems);
    void ShowProblemList(const QString &text);

    Ui::TFrmAddTask *ui;
    QPushButton *m_optionsButton = nullptr;
    QFrame *m_optionsPopup = nullptr;
    TaskOptions *m_options = nullptr;
    QLabel *m_problemList = nullptr;
    TaskWarningGate m_warnings;
};

extern TFrmAddTask *FrmAddTask;
