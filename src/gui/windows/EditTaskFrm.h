#pragma once

#include "core/settings/TaskCheck.h"
#include "core/settings/TaskSlots.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class TaskOptions;

// Changes one stored task in its own slot: its file type, its folders and its
// options (TaskOptions), checked as Add Task checks a new one.
class TFrmEditTask : public QWidget {
    Q_OBJECT
public:
    explicit TFrmEditTask(QWidget *parent = nullptr);

    // Shows the task's values, offering these file types, in the language's texts.
    void Edit(const TaskRecord &task, const QStringList &fileTypes, const QString &language);

signals:
    // The task as it is stored now, and how to take the change back.
    void Saved(const TaskRecord &task, const TaskSlotsUndo &undo);

private:
    void PickFrom();
    void PickTo();
    void Save();
    void ShowMessage(const QString &key, const QString &defaultMessage);
    void ShowProblems(const QList<TaskProblem> &problems);

    TaskRecord m_task;
    QString m_language;
    QComboBox *m_fileType;
    QLineEdit *m_from;
    QLineEdit *m_to;
    TaskOptions *m_options;
    QLabel *m_message;
    TaskWarningGate m_warnings;
};
