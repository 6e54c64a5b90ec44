#pragma once

#include "core/settings/TaskSlots.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// Changes one stored task in its own slot: its file type, its folders, the
// age a file must have reached before it moves and whether a file whose name
// is taken in the target folder is kept beside the other under a numbered name.
class TFrmEditTask : public QWidget {
    Q_OBJECT
public:
    explicit TFrmEditTask(QWidget *parent = nullptr);

    // Shows the task's values, offering these file types, in the language's texts.
    void Edit(const TaskRecord &task, const QStringList &fileTypes, const QString &language);

    // The longest wait for a file's age that the dialog offers: one week.
    static constexpr int MaxMinAgeSeconds = 7 * 24 * 60 * 60;
    // The built-in text of the watch's check box, which Add Task shares.
    static inline const QString WatchCaption = QStringLiteral(
        "Move files as soon as they have finished arriving (watch the folder)");

signals:
    // The task as it is stored now, and how to take the change back.
    void Saved(const TaskRecord &task, const TaskSlotsUndo &undo);

private:
    void PickFrom();
    void PickTo();
    void Save();
    void ShowMessage(const QString &key, const QString &defaultMessage);

    TaskRecord m_task;
    QString m_language;
    QComboBox *m_fileType;
    QLineEdit *m_from;
    QLineEdit *m_to;
    QSpinBox *m_minAge;
    QCheckBox *m_keepBoth;
    QCheckBox *m_watch;
    QLabel *m_message;
};
