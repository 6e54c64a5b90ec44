#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

class Scheduler;
class StringGrid;
struct TaskRecord;

// The main window's task grid as it shows the scheduler's run list: a title
// row with the File Type, From and To columns, one row for each listed task
// in the list's order, switched-off tasks grey with an empty check box, and
// the empty rows below them.
class TaskGrid {
public:
    TaskGrid(StringGrid &grid, const Scheduler &scheduler);

    // The column titles, the same in every language, and the starting widths.
    void ShowTitles();
    // Writes the run list's tasks into rows 1 on, when listedBefore tasks
    // were shown there; the empty rows below them stay, and so does the current row.
    void ShowTasks(qsizetype listedBefore);
    // Leaves the title row alone.
    void Clear();
    // Switched-off tasks are drawn grey with an empty check box.
    void MarkSwitchedOffRows();
    // The From cell of a task that watches its folder carries a mark, and
    // another when the task is in a ring of folders.
    void MarkWatchingRows();
    // How the task of this grid row (row 0 is the title row) watches its
    // folder, that it is in a ring, and that its mover has done nothing for a
    // while, in the language given; empty when none is so.
    QString RowNoteOf(int row, const QString &language) const;
    // The two folder columns share the width the File Type column leaves.
    void FitColumns();
    // The task of the current row, when it shows one.
    std::optional<TaskRecord> CurrentTask() const;

private:
    StringGrid &m_grid;
    const Scheduler &m_scheduler;
};
