/*
 * Presents a grid of texts on a QTableWidget, where the leading FixedRows rows and FixedCols
 * columns act as titles that cannot be selected or edited. The grid's API takes (col, row) while
 * Qt takes (row, col), so each call swaps them. Changes of the current cell go through SelectCell,
 * which raises OnSelectCell, and a refused move is undone by MoveCurrentSilently, whose
 * m_selecting guard keeps that undo from being asked about again. applyFixed reapplies the title
 * styling whenever the counts of cells or titles change.
 */
#include "platform/widgets/grids.h"

#include <QHeaderView>
#include <QTableWidget>

namespace plat {

TStringGrid::TStringGrid(TComponent *owner)
    : TWinControl(owner, new QTableWidget(5, 5))
{
    // Starts as 5 x 5 with one title row and one title column and no editing; the headers are
    // hidden because the title cells stand in for them.
    SetTabStop(true);
    table()->horizontalHeader()->hide();
    table()->verticalHeader()->hide();
    table()->setSelectionMode(QAbstractItemView::SingleSelection);
    table()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table()->horizontalHeader()->setDefaultSectionSize(m_defaultColWidth);
    table()->verticalHeader()->setDefaultSectionSize(m_defaultRowHeight);
    table()->verticalHeader()->setMinimumSectionSize(1);
    table()->horizontalHeader()->setMinimumSectionSize(1);
    SetBounds(0, 0, 320, 120);
    applyFixed();
    connect(table(), &QTableWidget::currentCellChanged, this,
            [this](int row, int col, int previousRow, int previousCol) {
                // Moves made by MoveCurrentSilently, and a cleared current cell (negative index),
                // are ignored here.
                if (m_selecting.isLocked() || row < 0 || col < 0)
                    return;
                const bool fixed = row < m_fixedRows || col < m_fixedCols;
                // A negative previous cell means there was no current cell before. Example: focus
                // lands on (0, 0) with one title row and one title column, so the current cell
                // moves to data cell (1, 1), if the grid has one.
                if (fixed && (previousRow < 0 || previousCol < 0)) {
                    // A first cell (focus coming in) is never a title: the
                    // nearest data cell is where the grid starts.
                    const int r = std::max(row, m_fixedRows), c = std::max(col, m_fixedCols);
                    if (r < RowCount() && c < ColCount()) {
                        MoveCurrentSilently(c, r);
                        CellEntered(c, r);
                    }
                    return;
                }
                // A title cell reached from another cell is refused without asking; a refused move
                // puts the cursor back on the previous cell.
                const bool allowed = !fixed && SelectCell(col, row);
                if (!allowed && previousRow >= 0 && previousCol >= 0)
                    MoveCurrentSilently(previousCol, previousRow);
                else if (allowed)
                    CellEntered(col, row);
            });
}

// The table outlives this part of the object: freeing a focused table moves
// its current cell, and the handler would then call into a grid that is no
// longer one.
TStringGrid::~TStringGrid()
{
    if (QTableWidget *t = table())
        disconnect(t, nullptr, this, nullptr);
}

bool TStringGrid::SelectCell(int col, int row)
{
    // Starts true, so a handler that leaves it untouched allows the move.
    bool allowed = true;
    OnSelectCell(this, col, row, allowed);
    return allowed;
}

void TStringGrid::MoveCurrentSilently(int col, int row)
{
    const GuardLocker locker(m_selecting);
    table()->setCurrentCell(row, col);
}

QTableWidget *TStringGrid::table() const
{
    return static_cast<QTableWidget *>(widget());
}

int TStringGrid::ColCount() const
{
    return table() ? table()->columnCount() : 0;
}

void TStringGrid::SetColCount(int count)
{
    if (!table())
        return;
    // At least one column. Title columns are cut so that one column is left for data: with 1 title
    // column and a count of 1, FixedCols becomes 0.
    table()->setColumnCount(std::max(1, count));
    m_fixedCols = std::min(m_fixedCols, ColCount() - 1);
    applyFixed();
}

int TStringGrid::RowCount() const
{
    return table() ? table()->rowCount() : 0;
}

void TStringGrid::SetRowCount(int count)
{
    if (!table())
        return;
    table()->setRowCount(std::max(1, count));
    m_fixedRows = std::min(m_fixedRows, RowCount() - 1);
    applyFixed();
}

void TStringGrid::SetFixedRows(int rows)
{
    // Valid values run from 0 to RowCount - 1: with 5 rows, 0 to 4. Anything else throws and
    // leaves the grid unchanged.
    if (rows < 0 || rows >= RowCount())
        throw EPropertyError(QStringLiteral("Fixed row count must be less than row count"));
    m_fixedRows = rows;
    applyFixed();
}

void TStringGrid::SetFixedCols(int cols)
{
    if (cols < 0 || cols >= ColCount())
        throw EPropertyError(QStringLiteral("Fixed column count must be less than column count"));
    m_fixedCols = cols;
    applyFixed();
}

void TStringGrid::SetDefaultColWidth(int width)
{
    m_defaultColWidth = std::max(1, width);
    if (table()) {
        table()->horizontalHeader()->setDefaultSectionSize(m_defaultColWidth);
        // Every existing column is reset, so widths set earlier through SetColWidths are lost.
        for (int c = 0; c < ColCount(); ++c)
            table()->setColumnWidth(c, m_defaultColWidth);
    }
}

void TStringGrid::SetDefaultRowHeight(int height)
{
    m_defaultRowHeight = std::max(1, height);
    if (table()) {
        table()->verticalHeader()->setDefaultSectionSize(m_defaultRowHeight);
        for (int r = 0; r < RowCount(); ++r)
            table()->setRowHeight(r, m_defaultRowHeight);
    }
}

QString TStringGrid::Cells(int col, int row) const
{
    const QTableWidgetItem *item = table() ? table()->item(row, col) : nullptr;
    return item ? item->text() : QString();
}

void TStringGrid::SetCells(int col, int row, const QString &text)
{
    // Positions outside the grid are dropped without error.
    if (!table() || col < 0 || row < 0 || col >= ColCount() || row >= RowCount())
        return;
    // An existing item keeps its flags and background; only the text changes.
    if (QTableWidgetItem *item = table()->item(row, col)) {
        item->setText(text);
        return;
    }
    auto *item = new QTableWidgetItem(text);
    // A new cell in the title area gets the same flags and background that applyFixed gives
    // titles.
    if (row < m_fixedRows || col < m_fixedCols) {
        item->setFlags(Qt::ItemIsEnabled);
        item->setBackground(toQColor(clBtnFace));
    }
    table()->setItem(row, col, item);
}

int TStringGrid::ColWidths(int col) const
{
    return table() && col >= 0 && col < ColCount() ? table()->columnWidth(col) : 0;
}

void TStringGrid::SetColWidths(int col, int width)
{
    // A negative width is clamped to 0; an index outside the grid is ignored.
    if (table() && col >= 0 && col < ColCount())
        table()->setColumnWidth(col, std::max(0, width));
}

int TStringGrid::RowHeights(int row) const
{
    return table() && row >= 0 && row < RowCount() ? table()->rowHeight(row) : 0;
}

void TStringGrid::SetRowHeights(int row, int height)
{
    if (table() && row >= 0 && row < RowCount())
        table()->setRowHeight(row, std::max(0, height));
}

QStringList TStringGrid::Rows(int row) const
{
    QStringList texts;
    // The range check is part of the loop condition, so a row outside the grid gives an empty
    // list.
    for (int c = 0; row >= 0 && row < RowCount() && c < ColCount(); ++c)
        texts.append(Cells(c, row));
    return texts;
}

void TStringGrid::SetRows(int row, const QStringList &texts)
{
    // Texts beyond the last column are dropped, and title cells are written as well.
    for (int c = 0; c < texts.size() && c < ColCount(); ++c)
        SetCells(c, row, texts.at(c));
}

QStringList TStringGrid::Cols(int col) const
{
    QStringList texts;
    for (int r = 0; col >= 0 && col < ColCount() && r < RowCount(); ++r)
        texts.append(Cells(col, r));
    return texts;
}

int TStringGrid::Col() const
{
    return table() ? table()->currentColumn() : -1;
}

void TStringGrid::SetCol(int col)
{
    // Title columns and indices outside the grid are ignored. The row is kept but moved below the
    // titles, so with no current row (-1) it becomes the first data row. The move still goes
    // through SelectCell.
    if (table() && col >= m_fixedCols && col < ColCount())
        table()->setCurrentCell(std::max(Row(), m_fixedRows), col);
}

int TStringGrid::Row() const
{
    return table() ? table()->currentRow() : -1;
}

void TStringGrid::SetRow(int row)
{
    if (table() && row >= m_fixedRows && row < RowCount())
        table()->setCurrentCell(row, std::max(Col(), m_fixedCols));
}

void TStringGrid::SetEditing(bool editing)
{
    m_editing = editing;
    // Only cells whose items carry the editable flag can be edited; applyFixed gives that flag to
    // data cells and not to title cells.
    if (table())
        table()->setEditTriggers(editing ? QAbstractItemView::AllEditTriggers
                                         : QAbstractItemView::NoEditTriggers);
}

void TStringGrid::applyFixed()
{
    if (!table())
        return;
    // Title cells are drawn like buttons and never take the cursor.
    for (int r = 0; r < RowCount(); ++r) {
        for (int c = 0; c < ColCount(); ++c) {
            const bool fixed = r < m_fixedRows || c < m_fixedCols;
            QTableWidgetItem *item = table()->item(r, c);
            // Data cells without an item need none; title cells get one so that they can carry a
            // background. Every cell is visited, so the cost grows with rows times columns.
            if (!item && !fixed)
                continue;
            if (!item) {
                item = new QTableWidgetItem;
                table()->setItem(r, c, item);
            }
            item->setFlags(fixed ? Qt::ItemIsEnabled
                                 : Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
            // Clearing the background of data cells undoes the title styling of cells that are no
            // longer titles after FixedRows or FixedCols shrinks.
            item->setBackground(fixed ? QBrush(toQColor(clBtnFace)) : QBrush());
        }
    }
}

} // namespace plat
