/*
 * Adds each task's last run to the grid as a warning mark and a tooltip. Painting or pointing at a
 * row looks its task up in m_lastRuns; if it is not there, one read is asked for and the row stays
 * unmarked until the answer repaints the grid. A newly recorded run or watch trouble makes Forget
 * drop the entry, and the next look asks again.
 */
#include "gui/windows/TaskResultMarks.h"

#include "core/history/HistoryRecorder.h"
#include "core/history/TaskResult.h"
#include "core/translation/ChosenLanguage.h"
#include "gui/widgets/StringGrid.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPointer>
#include <QStyle>
#include <QToolTip>

namespace {

QString Key(const QString &fileType, const QString &from, const QString &to)
{
    // The null characters keep the parts apart: "ab" with "c" and "a" with "bc" would otherwise
    // give one key. Tasks alike in all three texts share an entry.
    return fileType + QChar(0) + from + QChar(0) + to;
}

} // namespace

TaskResultMarks::TaskResultMarks(StringGrid &grid, HistoryRecorder &history, const ChosenLanguage &language)
    : QStyledItemDelegate(&grid), m_grid(grid), m_history(history), m_language(language)
{
    grid.setItemDelegate(this);
    connect(&history, &HistoryRecorder::RunRecorded, this, [this](const TaskRecord &task) { Forget(task); });
    // A note of the task's watch is its last run in the history.
    connect(&history, &HistoryRecorder::WatchTroubleRecorded, this, [this](const TaskRecord &task) { Forget(task); });
}

const std::optional<RunSummary> *TaskResultMarks::LastRunOf(int row) const
{
    if (row <= 0 || row >= m_grid.RowCount() || m_grid.Cells(0, row).isEmpty())
        return nullptr; // the title row, or a row without a task
    const TaskRecord task{m_grid.Cells(0, row), m_grid.Cells(1, row), m_grid.Cells(2, row), 0};
    const QString key = Key(task.FileType, task.From, task.To);
    // A found entry may itself be empty, which differs from the null pointer for "not known yet".
    // The pointer leads into the hash, so use it before the hash changes.
    const auto found = m_lastRuns.constFind(key);
    if (found != m_lastRuns.constEnd())
        return &*found;
    if (!m_asked.contains(key))
        AskLastRun(task, key);
    return nullptr;
}

void TaskResultMarks::AskLastRun(const TaskRecord &task, const QString &key) const
{
    const quint64 read = ++m_reads;
    m_asked.insert(key, read);
    // The outer function reads the store; the one it returns updates the hashes and the grid. The
    // QPointer turns null if this object is deleted before the answer comes.
    m_history.Reader().Ask([marks = QPointer(this), task, key, read](const HistoryStore &store) -> HistoryReader::Answer {
        return [marks, key, read, run = store.LastRun(task)] {
            // If read 5 is under way when a run is recorded, Forget removes it and a repaint may
            // ask read 6; answer 5 then finds 6 and is dropped. With nothing asked, value gives 0,
            // which no read has, as numbering starts at 1.
            if (!marks || marks->m_asked.value(key) != read)
                return;
            marks->m_asked.remove(key);
            marks->m_lastRuns.insert(key, run);
            marks->m_grid.viewport()->update();
        };
    });
}

QString TaskResultMarks::ToolTipOf(int row) const
{
    const std::optional<RunSummary> *run = LastRunOf(row);
    const QString lastRun = run ? LastRunText(*run, m_language.Name()) : QString();
    const QString note = m_rowNote ? m_rowNote(row, m_language.Name()) : QString();
    if (note.isEmpty() || lastRun.isEmpty())
        return note + lastRun;
    return note + u'\n' + lastRun;
}

bool TaskResultMarks::IsMarked(int row) const
{
    const std::optional<RunSummary> *run = LastRunOf(row);
    // A mark needs an answer, a run in it, and a run that needs the user.
    return run && *run && NeedsUser(**run);
}

void TaskResultMarks::Forget(const TaskRecord &task)
{
    const QString key = Key(task.FileType, task.From, task.To);
    m_lastRuns.remove(key);
    // Dropping the read's number too makes a late answer void and lets the repaint ask afresh.
    m_asked.remove(key);
    m_grid.viewport()->update();
}

void TaskResultMarks::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The delegate's index leaves out the title row, so table row 0 is looked up as grid row 1.
    if (index.column() != 0 || !IsMarked(index.row() + m_grid.FixedRows()))
        return;
    option->features |= QStyleOptionViewItem::HasDecoration;
    option->icon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    const int size = QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
    option->decorationSize = QSize(size, size);
}

bool TaskResultMarks::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = ToolTipOf(index.row() + m_grid.FixedRows());
    // Hiding removes a tooltip still open from another row.
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), text, view);
    return true;
}
