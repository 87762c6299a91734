#pragma once

#include "platform/core/guard.h"
#include "platform/widgets/control.h"

#include <QStringList>

class QTableWidget;

namespace plat {

//! A grid of texts addressed by column and row; the first FixedRows rows
//! and FixedCols columns are titles.
class TStringGrid : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(int ColCount READ ColCount WRITE SetColCount)
    Q_PROPERTY(int RowCount READ RowCount WRITE SetRowCount)
    Q_PROPERTY(int FixedRows READ FixedRows WRITE SetFixedRows)
    Q_PROPERTY(int FixedCols READ FixedCols WRITE SetFixedCols)
    Q_PROPERTY(int DefaultColWidth READ DefaultColWidth WRITE SetDefaultColWidth)
    Q_PROPERTY(int DefaultRowHeight READ DefaultRowHeight WRITE SetDefaultRowHeight)
    Q_PROPERTY(int Col READ Col WRITE SetCol)
    Q_PROPERTY(int Row READ Row WRITE SetRow)
    Q_PROPERTY(bool Editing READ Editing WRITE SetEditing)
    Q_PROPERTY(plat::Method OnSelectCell READ getOnSelectCell WRITE setOnSelectCell)

public:
    explicit TStringGrid(TComponent *owner = nullptr);
    ~TStringGrid() override;
    int ColCount() const;
    //! At least 1; fixed columns shrink to leave one other column.
    void SetColCount(int count);
    int RowCount() const;
    void SetRowCount(int count);
    int FixedRows() const { return m_fixedRows; }
    //! EPropertyError when it leaves no other row.
    void SetFixedRows(int rows);
    int FixedCols() const { return m_fixedCols; }
    void SetFixedCols(int cols);
    int DefaultColWidth() const { return m_defaultColWidth; }
    void SetDefaultColWidth(int width);
    int DefaultRowHeight() const { return m_defaultRowHeight; }
    void SetDefaultRowHeight(int height);
    //! The text of a cell; empty outside the grid.
    QString Cells(int col, int row) const;
    //! Ignored outside the grid.
    void SetCells(int col, int row, const QString &text);
    int ColWidths(int col) const;
    void SetColWidths(int col, int width);
    int RowHeights(int row) const;
    void SetRowHeights(int row, int height);
    //! The texts of one row / one column.
    QStringList Rows(int row) const;
    void SetRows(int row, const QStringList &texts);
    QStringList Cols(int col) const;
    int Col() const;
    void SetCol(int col);
    int Row() const;
    void SetRow(int row);
    bool Editing() const { return m_editing; }
    virtual void SetEditing(bool editing);

    //! Asked before a cell becomes current: sender, column, row, allowed.
    Event<QObject *, int, int, bool &> OnSelectCell;
    PLAT_EVENT_ACCESSORS(OnSelectCell)

protected:
    QPalette::ColorRole colorRole() const override { return QPalette::Base; }
    QTableWidget *table() const;
    //! Asked before a data cell becomes current; raises OnSelectCell.
    virtual bool SelectCell(int col, int row);
    //! A data cell became current.
    virtual void CellEntered(int col, int row) { }
    //! Moves the current cell without asking SelectCell.
    void MoveCurrentSilently(int col, int row);

private:
    void applyFixed();
    int m_fixedRows = 1;
    int m_fixedCols = 1;
    int m_defaultColWidth = 64;
    int m_defaultRowHeight = 24;
    bool m_editing = false;
    Guard m_selecting;
};

} // namespace plat
