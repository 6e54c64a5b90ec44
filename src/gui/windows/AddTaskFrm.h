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
class ChosenLanguage;
class TaskOptions;

// Enters one move task into the first free slot, or empties all slots.
class TFrmAddTask : public QWidget {
    Q_OBJECT
public:
    // The dialog speaks the chosen language, taken at each showing.
    explicit TFrmAddTask(const ChosenLanguage &language, QWidget *parent = nullptr);
    ~TFrmAddTask() override;

    // The language of the dialog's texts, the chosen one as of its last showing.
    QString DialogLanguage;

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

    const ChosenLanguage &m_language;
    Ui::TFrmAddTask *ui;
    QPushButton *m_optionsButton = nullptr;
    QFrame *m_optionsPopup = nullptr;
    TaskOptions *m_options = nullptr;
    QLabel *m_problemList = nullptr;
    TaskWarningGate m_warnings;
};

extern TFrmAddTask *FrmAddTask;
