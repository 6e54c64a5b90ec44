#pragma once

#include <QList>
#include <QStringList>
#include <QTableWidget>

// A grid of texts addressed as Cells(col, row), row 0 included. While
// FixedRows is 1, row 0 is a fixed title row: drawn as the header, it neither
// scrolls nor can be selected. At 0 it is an ordinary row. The grid always has
// fewer fixed rows than rows: lowering RowCount to 1 lowers FixedRows to 0.
class StringGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit StringGrid(QWidget *parent = nullptr);

    int RowCount() const { return static_cast<int>(m_cells.size()); }
    void SetRowCount(int rows);
    int ColCount() const { return static_cast<int>(m_colWidths.size()); }
    void SetColCount(int cols);
    int FixedRows() const { return m_fixedRows; }
    void SetFixedRows(int fixedRows);

    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString &text);

    int ColWidths(int col) const { return m_colWidths.value(col); }
    void SetColWidths(int col, int width);

    // The row that a grid row is shown in, or -1 for the fixed title row.
    int ViewRow(int row) const { return row - m_fixedRows; }

private:
    void RebuildView();

    QList<QStringList> m_cells;
    QList<int> m_colWidths;
    int m_fixedRows = 1;
    bool m_settingWidth = false;
};
