/*
 * Draws the scheduler's run list into the grid and finds the task behind a row. The run list is
 * the one source: the task at index i stands in grid row i + 1 under the title row, and no copy of
 * the tasks is kept here. ShowTasks writes the texts and then the marks; the two marking methods
 * can also be called alone when just a task's state has changed. ViewRow turns a grid row into a
 * row of the underlying table, which is what item and currentRow work with.
 */
#include "gui/windows/TaskGrid.h"

#include "core/history/NoticeText.h"
#include "core/scheduling/Scheduler.h"
#include "core/scheduling/WatchText.h"
#include "gui/widgets/StringGrid.h"

#include <QApplication>
#include <QStyle>

#include <algorithm>

namespace {
constexpr int FileTypeColumnWidth = 100;
constexpr int FolderColumnWidth = 170;
} // namespace

TaskGrid::TaskGrid(StringGrid &grid, const Scheduler &scheduler) : m_grid(grid), m_scheduler(scheduler)
{
    m_grid.SetColCount(3);
    m_grid.SetRowCount(2);
    m_grid.SetFixedRows(1);
    // Tab moves on to the next control; the arrow keys move between cells.
    m_grid.setTabKeyNavigation(false);
}

void TaskGrid::ShowTitles()
{
    m_grid.SetCells(0, 0, QStringLiteral("File Type"));
    m_grid.SetCells(1, 0, QStringLiteral("From"));
    m_grid.SetCells(2, 0, QStringLiteral("To"));
    m_grid.SetColWidths(0, FileTypeColumnWidth);
    m_grid.SetColWidths(1, FolderColumnWidth);
    m_grid.SetColWidths(2, FolderColumnWidth);
}

void TaskGrid::ShowTasks(qsizetype listedBefore)
{
    const int current = m_grid.currentRow();
    const QList<TaskRecord> &tasks = m_scheduler.RunList();
    // Rows below the title that held no task. With 11 rows and 4 tasks listed before, 11 - 1 - 4 =
    // 6 are empty, and 5 tasks now make 1 + 5 + 6 = 12 rows. The lower bound of 0 covers a grid
    // cut down to its title.
    const qsizetype emptyRows = std::max<qsizetype>(0, m_grid.RowCount() - 1 - listedBefore);
    m_grid.SetRowCount(static_cast<int>(1 + tasks.size() + emptyRows));
    for (int row = 1; row < m_grid.RowCount(); ++row) {
        // Rows past the end of the list are written from a blank record, which replaces the text
        // of a task that stood there.
        const TaskRecord task = row <= tasks.size() ? tasks.at(row - 1) : TaskRecord();
        m_grid.SetCells(0, row, task.FileType);
        m_grid.SetCells(1, row, task.From);
        m_grid.SetCells(2, row, task.To);
    }
    // The marks come after the texts, since marking skips a cell that has no item yet.
    MarkSwitchedOffRows();
    MarkWatchingRows();
    // The table may have become shorter, so the row is held to the last one; without a current row
    // none is chosen.
    if (current >= 0)
        m_grid.setCurrentCell(std::min(current, m_grid.rowCount() - 1), 0);
}

void TaskGrid::Clear()
{
    m_grid.SetRowCount(1);
}

void TaskGrid::MarkSwitchedOffRows()
{
    const QList<TaskRecord> &tasks = m_scheduler.RunList();
    const QBrush grey = m_grid.palette().brush(QPalette::Disabled, QPalette::Text);
    for (int index = 0; index < tasks.size(); ++index) {
        const int viewRow = m_grid.ViewRow(index + 1);
        for (int col = 0; col < m_grid.columnCount(); ++col) {
            QTableWidgetItem *cell = m_grid.item(viewRow, col);
            if (!cell)
                continue;
            // An empty QVariant takes the colour away again, so a task switched back on returns to
            // the normal look; the check box below goes the same way.
            cell->setData(Qt::ForegroundRole, tasks[index].Enabled ? QVariant() : QVariant(grey));
            if (col == 0)
                cell->setData(Qt::CheckStateRole, tasks[index].Enabled ? QVariant() : QVariant(Qt::Unchecked));
        }
    }
}

void TaskGrid::MarkWatchingRows()
{
    const QList<TaskRecord> &tasks = m_scheduler.RunList();
    const QIcon mark = QApplication::style()->standardIcon(QStyle::SP_FileDialogContentsView);
    const QIcon ringMark = QApplication::style()->standardIcon(QStyle::SP_BrowserReload);
    for (int index = 0; index < tasks.size(); ++index) {
        QTableWidgetItem *cell = m_grid.item(m_grid.ViewRow(index + 1), 1);
        if (!cell)
            continue;
        // A cell has room for one icon, and the ring's goes before that of plain watching.
        // RowNoteOf names both.
        if (m_scheduler.InRing(tasks[index].Slot))
            cell->setData(Qt::DecorationRole, ringMark);
        else
            cell->setData(Qt::DecorationRole, tasks[index].IsWatching() ? QVariant(mark) : QVariant());
    }
}

QString TaskGrid::RowNoteOf(int row, const QString &language) const
{
    const QList<TaskRecord> &tasks = m_scheduler.RunList();
    if (row < 1 || row > tasks.size())
        return {};
    const TaskRecord &task = tasks[row - 1];
    QStringList notes;
    // A program of an earlier version, viewed, does not say how it watches.
    if (task.IsWatching())
        notes << WatchModeText(m_scheduler.WatchModeOf(task.Slot).value_or(WatchMode::Events), language);
    if (m_scheduler.InRing(task.Slot))
        notes << WatchRingText(language);
    // A process number of 0 means no stuck run and adds no note.
    if (const qint64 process = m_scheduler.StuckProcessOf(task))
        notes << StuckRunText(task.Slot, process, language);
    return notes.join(QStringLiteral("; "));
}

// A grid 541 wide gives (541 - 100) / 2 = 220 to each folder column, and the odd pixel is left
// over.
void TaskGrid::FitColumns()
{
    // Integer division truncating toward zero, as C++ does.
    const int width = (m_grid.width() - FileTypeColumnWidth) / 2;
    m_grid.SetColWidths(1, width);
    m_grid.SetColWidths(2, width);
}

std::optional<TaskRecord> TaskGrid::CurrentTask() const
{
    // Grid rows 1 on show the run list in its order.
    const int current = m_grid.currentRow();
    if (current < 0)
        return std::nullopt;
    // currentRow does not count the title row: with one fixed row, table row 2 is grid row 3 and
    // list index 2 + 1 - 1 = 2. An index past the list is one of the empty rows.
    const int index = current + m_grid.FixedRows() - 1;
    if (index < 0 || index >= m_scheduler.RunList().size())
        return std::nullopt;
    return m_scheduler.RunList().at(index);
}
