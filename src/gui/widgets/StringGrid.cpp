/*
 * Keeps the texts and column widths in its own lists and mirrors them into the table widget. The
 * lists decide: a change of the row, column or fixed row count rebuilds the whole view from them,
 * while SetCells and SetColWidths update the list and the view together. Grid rows and view rows
 * differ by the number of fixed rows, and ViewRow converts between them. Text set directly on the
 * widget's items is lost at the next rebuild.
 */
#include "gui/widgets/StringGrid.h"

#include <QHeaderView>

namespace {
constexpr int DefaultColWidth = 64;
constexpr int DefaultRowHeight = 24;
} // namespace

StringGrid::StringGrid(QWidget *parent) : QTableWidget(parent)
{
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(DefaultRowHeight);
    // Lets the user drag a column down to no width.
    horizontalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setFixedHeight(DefaultRowHeight);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setWordWrap(false);
    // Widths dragged by the user are what ColWidths reports.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int col, int, int size) {
        if (!m_settingWidth && col < m_colWidths.size())
            m_colWidths[col] = size;
    });
    // Starts with 5 columns and 5 rows. Row 0 is the header, so the view has 4 rows.
    SetColCount(5);
    SetRowCount(5);
}

void StringGrid::SetColCount(int cols)
{
    // New columns get the default width, while existing ones keep theirs. Lowering the count drops
    // the texts of the columns cut off.
    m_colWidths.resize(cols, DefaultColWidth);
    for (QStringList &row : m_cells)
        row.resize(cols);
    RebuildView();
}

void StringGrid::SetRowCount(int rows)
{
    // Zero or fewer rows asked for gives one row.
    rows = std::max(rows, 1);
    // Raising the count later does not bring the title row back; SetFixedRows has to do that.
    if (m_fixedRows >= rows)
        m_fixedRows = rows - 1;
    // New rows are filled with one empty text per column, so that m_cells[row][col] is valid
    // throughout the grid.
    m_cells.resize(rows, QStringList(QList<QString>(ColCount())));
    RebuildView();
}

void StringGrid::SetFixedRows(int fixedRows)
{
    // RowCount() is at least 1 after construction, so the upper bound never drops below 0. With
    // one row the result is 0.
    m_fixedRows = std::clamp(fixedRows, 0, std::min(1, RowCount() - 1));
    RebuildView();
}

QString StringGrid::Cells(int col, int row) const
{
    // value() gives an empty text for a cell outside the grid, just as SetCells ignores one.
    return m_cells.value(row).value(col);
}

void StringGrid::SetCells(int col, int row, const QString &text)
{
    if (row < 0 || row >= RowCount() || col < 0 || col >= ColCount())
        return;
    m_cells[row][col] = text;
    // Only the fixed title row gives -1 here; its text goes into the header. The table takes
    // ownership of the new item and deletes the one it replaces.
    if (ViewRow(row) < 0) {
        setHorizontalHeaderItem(col, new QTableWidgetItem(text));
        return;
    }
    QTableWidgetItem *cell = item(ViewRow(row), col);
    // Items are made when a cell is first written, since a rebuild leaves the view without any.
    if (!cell) {
        cell = new QTableWidgetItem;
        setItem(ViewRow(row), col, cell);
    }
    cell->setText(text);
}

void StringGrid::SetColWidths(int col, int width)
{
    if (col < 0 || col >= ColCount())
        return;
    // A width below zero is remembered as given and drawn as no width.
    m_colWidths[col] = width;
    // setColumnWidth emits sectionResized. Without the flag, a width of -1, drawn as 0, would be
    // overwritten with 0 in m_colWidths.
    m_settingWidth = true;
    setColumnWidth(col, std::max(width, 0));
    m_settingWidth = false;
}

void StringGrid::RebuildView()
{
    // Removes the items, the header texts and the selection, so a change of the counts loses what
    // the user had selected.
    clear();
    setColumnCount(ColCount());
    setRowCount(RowCount() - m_fixedRows);
    horizontalHeader()->setVisible(m_fixedRows > 0);
    // Writes each stored text back through SetCells, which sends it to the header or to a cell.
    for (int row = 0; row < RowCount(); ++row)
        for (int col = 0; col < ColCount(); ++col)
            SetCells(col, row, m_cells[row][col]);
    for (int col = 0; col < ColCount(); ++col)
        SetColWidths(col, m_colWidths[col]);
}
