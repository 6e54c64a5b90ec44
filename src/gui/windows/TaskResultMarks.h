#pragma once

#include <QHash>
#include <QStyledItemDelegate>

#include "core/history/HistoryStore.h"

#include <optional>

class ChosenLanguage;
class HistoryRecorder;
class StringGrid;

// Each task row of the grid tells its task's last run: the row's tooltip
// gives its time, counts and the reasons of files left behind, and the
// File Type cell carries a warning mark while the last run needs the user.
// Columns, widths and texts stay as they are. The tooltip is in the language
// chosen when it is shown.
class TaskResultMarks : public QStyledItemDelegate {
    Q_OBJECT
public:
    TaskResultMarks(StringGrid &grid, HistoryRecorder &history, const ChosenLanguage &language);

    // By grid row (row 0 is the title row); empty for a row without a task.
    QString ToolTipOf(int row) const;
    bool IsMarked(int row) const;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    // The last run of the row's task; null for a row without a task.
    const std::optional<RunSummary> *LastRunOf(int row) const;
    void Forget(const TaskRecord &task);

    StringGrid &m_grid;
    HistoryRecorder &m_history;
    const ChosenLanguage &m_language;
    // The last run per task, asked of the history once and again after each run.
    mutable QHash<QString, std::optional<RunSummary>> m_lastRuns;
};
