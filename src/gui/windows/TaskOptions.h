#pragma once

#include "core/settings/TaskSlots.h"

#include <QWidget>

class QCheckBox;
class QSpinBox;

// The options of a task that Add Task and Edit both offer: the age a file must
// have reached before it moves, whether a file whose name is taken in the
// target folder is kept beside the other under a numbered name, and the watch
// of the source folder.
class TaskOptions : public QWidget {
    Q_OBJECT
public:
    explicit TaskOptions(QWidget *parent = nullptr);

    // The longest wait for a file's age that is offered: one week.
    static constexpr int MaxMinAgeSeconds = 7 * 24 * 60 * 60;

    void Show(const TaskRecord &task);
    // The task with the options as they are chosen now.
    TaskRecord AppliedTo(TaskRecord task) const;
    // The first control, which takes the focus when the options open.
    QWidget *FirstControl() const;

private:
    QSpinBox *m_minAge;
    QCheckBox *m_keepBoth;
    QCheckBox *m_watch;
};
