#pragma once

#include "platform/core/guard.h"
#include "platform/widgets/form.h"
#include "platform/widgets/grids.h"
#include "platform/widgets/wwdbgrid.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QToolButton>

class QTableWidgetItem;

namespace plat {

class AlignCellDelegate;

//! Sender, column, row, draw state (TGridDrawStateFlag), font and brush colour to change.
using TCellColorsEvent = Event<QObject *, int, int, int, TFont *, TColor &>;
//! Sender, column, row; `allowed` false refuses the edit.
using TValidateEditEvent = Event<QObject *, int, int, bool &>;
//! Sender, column and row of the cell a pick-list choice was written to, index of the item.
using TPickListClickEvent = Event<QObject *, int, int, int>;
//! Sender, modifiers, x, y in grid coordinates; `handled` true keeps the grid from scrolling.
using TMouseWheelUpDownEvent = Event<QObject *, int, int, int, bool &>;

//! A string grid edited in place: the editor stays on the current cell,
//! which takes the typed text at once. Cells may carry their own pick list
//! (else their column's), edit mask and a numbers-only filter; these travel
//! with their row when rows are inserted or removed. Pick-list items of the
//! form "shown<TAB>rest" list and write the shown part. An edit ends when
//! the cursor leaves the cell, on Enter and when the grid loses the focus:
//! a masked text is fitted to the mask (empty when nothing was typed; a
//! text that does not fit is refused), then OnValidateEdit may change the
//! cell and refuse. A refused edit keeps the cursor, the editor and the
//! focus on the cell, with the text as the handler left it.
class TStringAlignGrid : public TStringGrid
{
    Q_OBJECT
    Q_PROPERTY(bool AlwaysShowEditor READ AlwaysShowEditor WRITE SetAlwaysShowEditor)
    Q_PROPERTY(bool TabMovesCell READ TabMovesCell WRITE SetTabMovesCell)
    Q_PROPERTY(bool AutoMoveAfterEdit READ AutoMoveAfterEdit WRITE SetAutoMoveAfterEdit)
    Q_PROPERTY(plat::Method OnKeyDown READ getOnKeyDown WRITE setOnKeyDown)
    Q_PROPERTY(plat::Method OnKeyPress READ getOnKeyPress WRITE setOnKeyPress)
    Q_PROPERTY(plat::Method OnMouseDown READ getOnMouseDown WRITE setOnMouseDown)
    Q_PROPERTY(plat::Method OnMouseWheelDown READ getOnMouseWheelDown WRITE setOnMouseWheelDown)
    Q_PROPERTY(plat::Method OnMouseWheelUp READ getOnMouseWheelUp WRITE setOnMouseWheelUp)
    Q_PROPERTY(plat::Method OnPickListClick READ getOnPickListClick WRITE setOnPickListClick)
    Q_PROPERTY(plat::Method OnValidateEdit READ getOnValidateEdit WRITE setOnValidateEdit)
    Q_PROPERTY(plat::Method OnCalcCellColors READ getOnCalcCellColors WRITE setOnCalcCellColors)

public:
    explicit TStringAlignGrid(TComponent *owner = nullptr);
    ~TStringAlignGrid() override;

    void SetEditing(bool editing) override;
    //! The editor stays open on the current data cell while Editing is on.
    bool AlwaysShowEditor() const { return m_alwaysShowEditor; }
    void SetAlwaysShowEditor(bool on);
    //! Tab and Shift+Tab move between cells instead of leaving the grid.
    bool TabMovesCell() const { return m_tabMovesCell; }
    void SetTabMovesCell(bool on) { m_tabMovesCell = on; }
    //! Enter ending an accepted edit moves to the next cell.
    bool AutoMoveAfterEdit() const { return m_autoMove; }
    void SetAutoMoveAfterEdit(bool on) { m_autoMove = on; }

    //! The pick list of every cell of a column that has none of its own.
    QStringList ColPickList(int col) const;
    void SetColPickList(int col, const QStringList &items);
    //! A cell's own pick list.
    QStringList CellPickList(int col, int row) const;
    void SetCellPickList(int col, int row, const QStringList &items);
    //! The list the cell's editor drops down: its own, else its column's.
    QStringList PickList(int col, int row) const;
    //! An edit mask as TEditMask reads it; empty for none.
    QString CellEditMask(int col, int row) const;
    void SetCellEditMask(int col, int row, const QString &mask);
    //! Typing in the cell accepts digits, "-" and "." only.
    bool CellNumberOnly(int col, int row) const;
    void SetCellNumberOnly(int col, int row, bool on);
    //! Drops the cell's own pick list, edit mask and number filter; the text stays.
    void ResetCell(int col, int row);

    //! Inserts an empty row before `row` (RowCount appends).
    void InsertRow(int row);
    //! Removes a data row; false for a fixed row, a row outside the grid or the only data row.
    bool RemoveRow(int row);
    //! Empties every cell of a row and resets its cells.
    void ClearRow(int row);

    //! The cell at a point in grid coordinates (as the mouse events pass
    //! them); X column, Y row, -1 outside the cells.
    TGridCoord MouseCoord(int x, int y) const;
    //! Whether the in-place editor is open.
    bool EditorMode() const;
    //! Opens the pick list of the current cell; false when it has none.
    bool DropDown();
    //! The in-place editor and the drop-down list (for painting and tests).
    QLineEdit *InplaceEditor() const { return m_editor; }
    QListWidget *PickListBox() const { return m_pickList; }

    //! Sender, key (0 swallows it), modifiers.
    TGridKeyEvent OnKeyDown;
    //! Sender, character (null swallows it).
    TKeyPressEvent OnKeyPress;
    TMouseEvent OnMouseDown;
    TMouseWheelUpDownEvent OnMouseWheelDown;
    TMouseWheelUpDownEvent OnMouseWheelUp;
    TPickListClickEvent OnPickListClick;
    TValidateEditEvent OnValidateEdit;
    TCellColorsEvent OnCalcCellColors;
    PLAT_EVENT_ACCESSORS(OnKeyDown)
    PLAT_EVENT_ACCESSORS(OnKeyPress)
    PLAT_EVENT_ACCESSORS(OnMouseDown)
    PLAT_EVENT_ACCESSORS(OnMouseWheelDown)
    PLAT_EVENT_ACCESSORS(OnMouseWheelUp)
    PLAT_EVENT_ACCESSORS(OnPickListClick)
    PLAT_EVENT_ACCESSORS(OnValidateEdit)
    PLAT_EVENT_ACCESSORS(OnCalcCellColors)

protected:
    bool SelectCell(int col, int row) override;
    void CellEntered(int col, int row) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    //! Ends the edit of the cell under the editor; false when it was refused.
    virtual bool ValidateEdit();
    //! The colours of a cell about to be painted; raises OnCalcCellColors.
    virtual void CalcCellColors(int col, int row, int state, TFont *font, TColor &brush);

private:
    friend class AlignCellDelegate;
    QTableWidgetItem *cellItem(int col, int row, bool create);
    QVariant cellData(int col, int row, int role) const;
    void setCellData(int col, int row, int role, const QVariant &value);
    void showEditor();
    void hideEditor();
    void placeEditor();
    void loadEditor();
    bool editorKey(class QKeyEvent *event);
    bool tableKey(class QKeyEvent *event);
    bool moveBy(int step);
    void moveVertically(int step);
    void choosePick(int index);
    QPoint toGrid(const QWidget *from, const QPoint &point) const;

    QPointer<QLineEdit> m_editor;
    QPointer<QToolButton> m_dropButton;
    QPointer<QListWidget> m_pickList;
    AlignCellDelegate *m_delegate = nullptr;
    TFont *m_cellFont;
    QList<QStringList> m_colPickLists;
    int m_editCol = -1;
    int m_editRow = -1;
    bool m_alwaysShowEditor = false;
    bool m_tabMovesCell = false;
    bool m_autoMove = false;
    Guard m_validating;
    Guard m_loading;
};

} // namespace plat
