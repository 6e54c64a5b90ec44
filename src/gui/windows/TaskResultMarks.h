#pragma once

#include <QHash>
#include <QStyledItemDelegate>

#include "core/history/HistoryStore.h"

#include <functional>
#include <optional>

class ChosenLanguage;
class HistoryRecorder;
class StringGrid;

// Each task row of the grid tells its task's last run: the row's tooltip
// gives its time, counts and the reasons of files left behind, and the
// File Type cell carries a warning mark while the last run needs the user.
// Columns, widths and texts stay as they are. The tooltip is in the language
// chosen when it is shown. The last runs are read on the history's reading
// thread, so the window is drawn at once however large the history is; a
// row gets its mark and tooltip when the answer comes.
class TaskResultMarks : public QStyledItemDelegate {
    Q_OBJECT
public:
    TaskResultMarks(StringGrid &grid, HistoryRecorder &history, const ChosenLanguage &language);

    // A line about the row's task put before its last run in the tooltip,
    // in the language given; an empty one puts none.
    void SetRowNote(std::function<QString(int row, const QString &language)> note) { m_rowNote = std::move(note); }

    // By grid row (row 0 is the title row); empty for a row without a task,
    // or whose last run is still being read.
    QString ToolTipOf(int row) const;
    bool IsMarked(int row) const;
    // Whether the last run of a task is still being read.
    bool IsWaiting() const { return !m_asked.isEmpty(); }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    // The last run of the row's task; null for a row without a task, or
    // while its last run is being read.
    const std::optional<RunSummary> *LastRunOf(int row) const;
    void AskLastRun(const TaskRecord &task, const QString &key) const;
    void Forget(const TaskRecord &task);

    StringGrid &m_grid;
    HistoryRecorder &m_history;
    const ChosenLanguage &m_language;
    // The last run per task, asked of the history once and again after each run.
    mutable QHash<QString, std::optional<RunSummary>> m_lastRuns;
    // The tasks whose last run is being read, by the number of their read:
    // the answer to a read made before the task's latest run is dropped.
    mutable QHash<QString, quint64> m_asked;
    mutable quint64 m_reads = 0;
    std::function<QString(int row, const QString &language)> m_rowNote;
};
