/*
 * Lets the user set a task's minimum age, name clash rule and folder watch. Show fills the
 * controls from a task, and AppliedTo reads them back into a task that the caller passes in;
 * nothing is stored in between.
 */
#include "gui/windows/TaskOptions.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>

TaskOptions::TaskOptions(QWidget *parent)
    : QWidget(parent), m_minAge(new QSpinBox(this)),
      m_keepBoth(
          new QCheckBox(QStringLiteral("When the name is taken in the target folder, keep both (numbered name)"), this)),
      m_watch(new QCheckBox(QStringLiteral("Move files as soon as they have finished arriving (watch the folder)"), this))
{
    setObjectName(QStringLiteral("TaskOptions"));
    auto *minAgeLabel = new QLabel(QStringLiteral("Only files unchanged for at least (seconds):"), this);
    minAgeLabel->setObjectName(QStringLiteral("lblMinAge"));
    m_minAge->setObjectName(QStringLiteral("seMinAge"));
    // Set before Show gives a value, since a spin box holds values to its range: an age of 700000
    // seconds would be shown, and read back, as 604800.
    m_minAge->setRange(0, MaxMinAgeSeconds);
    minAgeLabel->setBuddy(m_minAge);
    m_keepBoth->setObjectName(QStringLiteral("cbKeepBoth"));
    m_watch->setObjectName(QStringLiteral("cbWatch"));
    auto *layout = new QFormLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addRow(minAgeLabel, m_minAge);
    layout->addRow(m_keepBoth);
    layout->addRow(m_watch);
}

void TaskOptions::Show(const TaskRecord &task)
{
    m_minAge->setValue(task.MinAgeSeconds);
    m_keepBoth->setChecked(task.KeepBoth);
    m_watch->setChecked(task.Watch);
}

TaskRecord TaskOptions::AppliedTo(TaskRecord task) const
{
    // The record came by value, so its other fields go back unchanged and the caller's own stays
    // as it was.
    task.MinAgeSeconds = m_minAge->value();
    task.KeepBoth = m_keepBoth->isChecked();
    task.Watch = m_watch->isChecked();
    return task;
}

QWidget *TaskOptions::FirstControl() const
{
    return m_minAge;
}
