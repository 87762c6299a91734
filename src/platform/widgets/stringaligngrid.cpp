/*
 * Shows a string grid whose cells are edited in place by one QLineEdit that the grid keeps over
 * the current cell, and paints cells through a delegate that asks CalcCellColors for each cell's
 * font and brush. showEditor records the edited cell in m_editCol/m_editRow, loadEditor fills the
 * editor from that cell, and placeEditor keeps it on the cell's rectangle; each user edit is
 * written straight back to the cell. Per-cell pick lists, edit masks and the number filter are
 * stored as extra data roles on the QTableWidgetItem, next to the text. A single event filter on
 * the editor, pick list, table and viewport sends keys and mouse events to editorKey/tableKey, the
 * handler events and the drop-down list. ValidateEdit runs before the cursor moves, on Enter and
 * when the focus leaves the grid.
 */
#include "platform/widgets/stringaligngrid.h"

#include "platform/data/editmask.h"
#include "platform/widgets/wwdbcombo.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>

namespace plat {

namespace {

// Roles lie above Qt::UserRole so they never clash with the text roles; an invalid QVariant in a
// role means the cell has no setting of its own.
enum CellRole { PickListRole = Qt::UserRole + 1, EditMaskRole, NumberOnlyRole };

} // namespace

//! Paints every cell in the colours CalcCellColors gives it.
class AlignCellDelegate : public QStyledItemDelegate
{
public:
    explicit AlignCellDelegate(TStringAlignGrid *grid)
        : QStyledItemDelegate(grid)
        , m_grid(grid)
    { }

    // Cells in the first FixedRows rows or FixedCols columns get only gdFixed and are never drawn
    // as selected or focused. The default brush is clBtnFace for them and the grid Color
    // otherwise, with highlight colours when selected; the handler may then change both. Text is
    // drawn left-aligned with a 2-pixel inset.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const int col = index.column();
        const int row = index.row();
        const bool fixed = row < m_grid->FixedRows() || col < m_grid->FixedCols();
        int state = fixed ? gdFixed : 0;
        if (!fixed && (option.state & QStyle::State_Selected))
            state |= gdSelected;
        if (!fixed && row == m_grid->Row() && col == m_grid->Col())
            state |= gdFocused;
        // One scratch font serves every cell, so it is reset from the grid font on each paint;
        // otherwise a colour a handler set for one cell would carry over to the next.
        TFont *font = m_grid->m_cellFont;
        font->Assign(m_grid->Font());
        TColor brush = fixed ? clBtnFace : m_grid->Color();
        if (state & gdSelected) {
            brush = clHighlight;
            font->SetColor(clHighlightText);
        }
        m_grid->CalcCellColors(col, row, state, font, brush);
        painter->save();
        painter->fillRect(option.rect, toQColor(brush));
        painter->setFont(font->toQFont());
        painter->setPen(toQColor(font->Color()));
        painter->drawText(option.rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }

private:
    TStringAlignGrid *m_grid;
};

TStringAlignGrid::TStringAlignGrid(TComponent *owner)
    : TStringGrid(owner)
    , m_cellFont(new TFont(this))
{
    QTableWidget *t = table();
    m_delegate = new AlignCellDelegate(this);
    t->setItemDelegate(m_delegate);
    t->setTabKeyNavigation(false);

    // The editor is a child of the viewport, so it takes the viewport coordinates that visualRect
    // returns.
    m_editor = new QLineEdit(t->viewport());
    m_editor->setFrame(false);
    m_editor->hide();
    // The button is a child of the editor and moves and hides with it. NoFocus keeps a click on it
    // from taking the focus off the editor.
    m_dropButton = new QToolButton(m_editor);
    m_dropButton->setArrowType(Qt::DownArrow);
    m_dropButton->setFocusPolicy(Qt::NoFocus);
    m_dropButton->setCursor(Qt::ArrowCursor);
    m_dropButton->hide();
    m_pickList = new QListWidget(t);
    // As a Qt::Popup the list is a top-level window, which is why DropDown places it in global
    // coordinates.
    m_pickList->setWindowFlags(Qt::Popup);
    m_pickList->hide();

    // textEdited comes only from user edits, and m_loading also blocks writes while loadEditor
    // refills the editor. With an input mask the cell takes displayText, the masked form with its
    // blank characters, instead of text().
    connect(m_editor, &QLineEdit::textEdited, this, [this] {
        if (!m_loading.isLocked() && m_editRow >= 0)
            SetCells(m_editCol, m_editRow,
                     m_editor->inputMask().isEmpty() ? m_editor->text() : m_editor->displayText());
    });
    connect(m_dropButton, &QToolButton::clicked, this, [this] { DropDown(); });
    connect(m_pickList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { choosePick(m_pickList->row(item)); });
    // Scrolling or resizing a row or column moves the cell under the editor, so the editor is
    // placed again.
    const auto place = [this] { placeEditor(); };
    connect(t->horizontalScrollBar(), &QScrollBar::valueChanged, this, place);
    connect(t->verticalScrollBar(), &QScrollBar::valueChanged, this, place);
    connect(t->horizontalHeader(), &QHeaderView::sectionResized, this, place);
    connect(t->verticalHeader(), &QHeaderView::sectionResized, this, place);

    m_editor->installEventFilter(this);
    m_pickList->installEventFilter(this);
    t->installEventFilter(this);
    t->viewport()->installEventFilter(this);
}

TStringAlignGrid::~TStringAlignGrid()
{
    // The list is a top-level popup; it goes with the grid, not with a window.
    // Events of its own destruction must not reach the filter, which would
    // take the half-destroyed object for a list.
    if (m_pickList) {
        m_pickList->removeEventFilter(this);
        delete m_pickList;
    }
}

void TStringAlignGrid::SetEditing(bool editing)
{
    // The base call comes first so that showEditor below reads the new Editing value.
    TStringGrid::SetEditing(editing);
    // Edits go through the grid's own editor, never Qt's.
    if (table())
        table()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    showEditor();
}

void TStringAlignGrid::SetAlwaysShowEditor(bool on)
{
    m_alwaysShowEditor = on;
    // The editor opens or closes at once; showEditor hides it when the option is off.
    showEditor();
}

QTableWidgetItem *TStringAlignGrid::cellItem(int col, int row, bool create)
{
    // Returns null outside the grid. Without create, a cell that was never written also has no
    // item.
    if (!table() || col < 0 || row < 0 || col >= ColCount() || row >= RowCount())
        return nullptr;
    if (!table()->item(row, col) && create)
        SetCells(col, row, QString());
    return table()->item(row, col);
}

QVariant TStringAlignGrid::cellData(int col, int row, int role) const
{
    const QTableWidgetItem *item = table() ? table()->item(row, col) : nullptr;
    return item ? item->data(role) : QVariant();
}

void TStringAlignGrid::setCellData(int col, int row, int role, const QVariant &value)
{
    // Clearing a role (invalid value) never creates an item. For example, SetCellEditMask(1, 2,
    // "") on a never-written cell changes nothing.
    if (QTableWidgetItem *item = cellItem(col, row, value.isValid()))
        item->setData(role, value);
    // When the editor sits on this cell it is reloaded, so a new mask or pick list shows at once.
    if (col == m_editCol && row == m_editRow)
        loadEditor();
}

QStringList TStringAlignGrid::ColPickList(int col) const
{
    // value() returns an empty list for a column that was never set.
    return m_colPickLists.value(col);
}

void TStringAlignGrid::SetColPickList(int col, const QStringList &items)
{
    if (col < 0 || col >= ColCount())
        return;
    // The list is padded with empty lists up to col. For example, setting column 3 on an empty
    // list first adds four entries.
    while (m_colPickLists.size() <= col)
        m_colPickLists.append(QStringList());
    m_colPickLists[col] = items;
    // Only the column is compared, because any row of that column may fall back to this list.
    if (col == m_editCol)
        loadEditor();
}

QStringList TStringAlignGrid::CellPickList(int col, int row) const
{
    return cellData(col, row, PickListRole).toStringList();
}

void TStringAlignGrid::SetCellPickList(int col, int row, const QStringList &items)
{
    // An empty list is stored as "none", so PickList falls back to the column's list.
    setCellData(col, row, PickListRole, items.isEmpty() ? QVariant() : QVariant(items));
}

QStringList TStringAlignGrid::PickList(int col, int row) const
{
    const QVariant own = cellData(col, row, PickListRole);
    // Validity, not emptiness, decides whether the cell's own list wins. The setters never store
    // an empty list.
    return own.isValid() ? own.toStringList() : ColPickList(col);
}

QString TStringAlignGrid::CellEditMask(int col, int row) const
{
    return cellData(col, row, EditMaskRole).toString();
}

void TStringAlignGrid::SetCellEditMask(int col, int row, const QString &mask)
{
    setCellData(col, row, EditMaskRole, mask.isEmpty() ? QVariant() : QVariant(mask));
}

bool TStringAlignGrid::CellNumberOnly(int col, int row) const
{
    return cellData(col, row, NumberOnlyRole).toBool();
}

void TStringAlignGrid::SetCellNumberOnly(int col, int row, bool on)
{
    // false is stored as "none"; toBool() of an invalid value reads false.
    setCellData(col, row, NumberOnlyRole, on ? QVariant(true) : QVariant());
}

void TStringAlignGrid::ResetCell(int col, int row)
{
    // The text is left as it is; a cell without an item has nothing to reset.
    if (QTableWidgetItem *item = cellItem(col, row, false)) {
        for (int role : { PickListRole, EditMaskRole, NumberOnlyRole })
            item->setData(role, QVariant());
    }
    if (col == m_editCol && row == m_editRow)
        loadEditor();
}

void TStringAlignGrid::InsertRow(int row)
{
    if (!table())
        return;
    // The clamp keeps the new row out of the fixed rows; RowCount appends.
    row = std::clamp(row, FixedRows(), RowCount());
    hideEditor();
    const int col = std::max(Col(), FixedCols());
    // The cursor is parked while the row goes in and then put back. If it was at or below the new
    // row it moves down one: with the cursor on row 3, inserting at 2 puts it on row 4.
    const int current = Row() >= row ? Row() + 1 : Row();
    MoveCurrentSilently(-1, -1);
    table()->insertRow(row);
    // A cursor that was on no data row (for example, Row() of -1) stays parked.
    if (current >= FixedRows())
        MoveCurrentSilently(col, current);
    showEditor();
}

bool TStringAlignGrid::RemoveRow(int row)
{
    // The last data row is never removed: with 1 fixed row and RowCount 2, RowCount() -
    // FixedRows() is 1, so the call returns false.
    if (!table() || row < FixedRows() || row >= RowCount() || RowCount() - FixedRows() <= 1)
        return false;
    hideEditor();
    const int col = std::max(Col(), FixedCols());
    // Rows below the removed one shift up: with the cursor on 5, removing 3 puts it on 4.
    int current = Row() > row ? Row() - 1 : Row();
    // The cursor stays on the row's place; removing the last row moves it up.
    MoveCurrentSilently(-1, -1);
    table()->removeRow(row);
    // For example, with RowCount 6 and the cursor on row 5, removing row 5 leaves RowCount 5, so
    // the cursor goes to 4.
    current = std::min(current, RowCount() - 1);
    if (current >= FixedRows())
        MoveCurrentSilently(col, current);
    showEditor();
    return true;
}

void TStringAlignGrid::ClearRow(int row)
{
    // The row test sits in the loop condition, so a fixed or out-of-range row does nothing. Only
    // existing items get their text cleared, so no empty items are created.
    for (int col = 0; row >= FixedRows() && row < RowCount() && col < ColCount(); ++col) {
        if (table()->item(row, col))
            SetCells(col, row, QString());
        ResetCell(col, row);
    }
    if (row == m_editRow)
        loadEditor();
}

TGridCoord TStringAlignGrid::MouseCoord(int x, int y) const
{
    if (!table())
        return {};
    // x and y are in the grid widget's coordinates, as the mouse events pass them. They are mapped
    // into the viewport, where indexAt works.
    const QModelIndex index
        = table()->indexAt(table()->viewport()->mapFrom(widget(), QPoint(x, y)));
    return index.isValid() ? TGridCoord { index.column(), index.row() } : TGridCoord {};
}

bool TStringAlignGrid::EditorMode() const
{
    // The QPointer reads null once the editor is gone. isHidden is true only after an explicit
    // hide, so the editor counts as open even while the window is not shown.
    return m_editor && !m_editor->isHidden();
}

QPoint TStringAlignGrid::toGrid(const QWidget *from, const QPoint &point) const
{
    return from->mapTo(widget(), point);
}

bool TStringAlignGrid::SelectCell(int col, int row)
{
    // A refused edit makes this return false without asking the base.
    if (!ValidateEdit())
        return false;
    return TStringGrid::SelectCell(col, row);
}

void TStringAlignGrid::CellEntered(int col, int row)
{
    // Each cell the cursor enters gets the editor, or has it closed when it should not show.
    showEditor();
}

void TStringAlignGrid::showEditor()
{
    if (!m_editor || !table())
        return;
    const int col = Col();
    const int row = Row();
    // The editor shows only while editing, with AlwaysShowEditor on, on a data cell inside the
    // grid.
    const bool show = Editing() && m_alwaysShowEditor && row >= FixedRows() && col >= FixedCols()
        && row < RowCount() && col < ColCount();
    if (!show) {
        hideEditor();
        return;
    }
    // Focus is read before the proxy changes, so the editor takes the focus only when the grid
    // already had it, never from another widget.
    const bool hadFocus = table()->hasFocus() || m_editor->hasFocus();
    m_editCol = col;
    m_editRow = row;
    loadEditor();
    // Typing into a newly entered cell replaces its text.
    m_editor->selectAll();
    placeEditor();
    m_editor->show();
    // With the proxy, focus given to the table goes to the editor.
    table()->setFocusProxy(m_editor);
    if (hadFocus)
        m_editor->setFocus();
}

void TStringAlignGrid::hideEditor()
{
    // The cell is reset before anything else, so write-back, placeEditor and loadEditor do nothing
    // even when the editor is already gone.
    m_editCol = m_editRow = -1;
    if (!m_editor)
        return;
    const bool hadFocus = m_editor->hasFocus();
    // The proxy is dropped first; otherwise table()->setFocus() below would pass the focus to the
    // hidden editor.
    table()->setFocusProxy(nullptr);
    m_editor->hide();
    m_pickList->hide();
    if (hadFocus)
        table()->setFocus();
}

void TStringAlignGrid::placeEditor()
{
    if (!m_editor || m_editRow < 0)
        return;
    const QRect rect = table()->visualRect(table()->model()->index(m_editRow, m_editCol));
    // The editor stops one pixel short of the cell's right and bottom edges.
    m_editor->setGeometry(rect.adjusted(0, 0, -1, -1));
    const int side = std::max(1, m_editor->height());
    // The button is a square as tall as the editor at its right edge: a 20-pixel editor gets a
    // 20x20 button at x = width - 20.
    m_dropButton->setGeometry(m_editor->width() - side, 0, side, side);
}

void TStringAlignGrid::loadEditor()
{
    if (!m_editor || m_editRow < 0)
        return;
    const GuardLocker locker(m_loading);
    const QString mask = CellEditMask(m_editCol, m_editRow);
    // The mask is set before the text, so the text is fitted to the current mask; TEditMask
    // converts its mask to Qt's form.
    m_editor->setInputMask(mask.isEmpty() ? QString() : TEditMask(mask).QtInputMask());
    m_editor->setText(Cells(m_editCol, m_editRow));
    m_editor->setFont(Font()->toQFont());
    QPalette palette = m_editor->palette();
    palette.setColor(QPalette::Base, toQColor(Color()));
    palette.setColor(QPalette::Text, toQColor(Font()->Color()));
    m_editor->setPalette(palette);
    const bool drops = !PickList(m_editCol, m_editRow).isEmpty();
    m_dropButton->setVisible(drops);
    // The right text margin keeps typed text from running under the drop button.
    m_editor->setTextMargins(0, 0, drops ? m_dropButton->width() : 0, 0);
}

bool TStringAlignGrid::ValidateEdit()
{
    // Returns true (nothing to refuse) when already validating, when no editor is open, or when
    // the edited cell has left the grid. m_validating blocks a second validation started from
    // SetCells or from the handler.
    if (m_validating.isLocked() || !EditorMode() || m_editRow >= RowCount()
        || m_editCol >= ColCount())
        return true;
    // The cell is copied because the handler may move the editor elsewhere.
    const int col = m_editCol;
    const int row = m_editRow;
    bool allowed = true;
    {
        const GuardLocker locker(m_validating);
        const QString mask = CellEditMask(col, row);
        if (!mask.isEmpty()) {
            QString stored, reason;
            // The mask fits the displayed text into the stored form; a text that does not fit
            // refuses the edit, and the handler is then skipped.
            allowed = TEditMask(mask).Apply(m_editor->displayText(), stored, reason);
            if (allowed)
                SetCells(col, row, stored);
        }
        if (allowed)
            OnValidateEdit(this, col, row, allowed);
    }
    // The editor is reloaded only if it is still on the same cell, so it shows what the mask or
    // the handler left.
    if (col == m_editCol && row == m_editRow) {
        loadEditor();
        if (!allowed)
            m_editor->setFocus();
    }
    return allowed;
}

void TStringAlignGrid::CalcCellColors(int col, int row, int state, TFont *font, TColor &brush)
{
    // Overrides may change the colours before or instead of the handler.
    OnCalcCellColors(this, col, row, state, font, brush);
}

bool TStringAlignGrid::DropDown()
{
    if (!EditorMode())
        return false;
    const QStringList items = PickList(m_editCol, m_editRow);
    if (items.isEmpty())
        return false;
    m_pickList->clear();
    for (const QString &item : items)
        m_pickList->addItem(TwwDBCustomComboBox::DisplayPart(item));
    const QList<QListWidgetItem *> current
        = m_pickList->findItems(m_editor->text(), Qt::MatchExactly);
    // The item that exactly matches the editor text is preselected; otherwise the first item is.
    m_pickList->setCurrentRow(current.isEmpty() ? 0 : m_pickList->row(current.first()));
    const int rowHeight = std::max(1, m_pickList->sizeHintForRow(0));
    const int frame = 2 * m_pickList->frameWidth();
    // The list is at least as wide as the editor, or as wide as the widest item plus frame plus
    // 20, and shows at most 8 rows. For example, 12 items of 18 pixels with a 1-pixel frame give 8
    // * 18 + 2 = 146.
    m_pickList->resize(std::max(m_editor->width(), m_pickList->sizeHintForColumn(0) + frame + 20),
                       std::min<int>(int(items.size()), 8) * rowHeight + frame);
    m_pickList->move(m_editor->mapToGlobal(QPoint(0, m_editor->height())));
    m_pickList->show();
    // With the focus on the list, its Return, Enter and Escape keys reach eventFilter.
    m_pickList->setFocus();
    return true;
}

void TStringAlignGrid::choosePick(int index)
{
    const QStringList items = PickList(m_editCol, m_editRow);
    m_pickList->hide();
    // An index of -1 (no current row) or past the list, or a closed editor, only hides the list.
    if (index < 0 || index >= items.size() || m_editRow < 0)
        return;
    const int col = m_editCol;
    const int row = m_editRow;
    SetCells(col, row, TwwDBCustomComboBox::DisplayPart(items.at(index)));
    loadEditor();
    m_editor->setFocus();
    // The handler gets the saved cell and the index into the full pick list.
    OnPickListClick(this, col, row, index);
}

bool TStringAlignGrid::moveBy(int step)
{
    int col = Col() + step;
    int row = Row();
    // Moving wraps: past the last column it goes to the first data column of the next row, and
    // before the first data column to the last column of the previous row. With ColCount 5 and
    // FixedCols 1, a step of 1 from column 4 goes to column 1 of the next row.
    if (col >= ColCount()) {
        col = FixedCols();
        ++row;
    } else if (col < FixedCols()) {
        col = ColCount() - 1;
        --row;
    }
    // Returns false past the first or last data row, so the key is not consumed.
    if (row < FixedRows() || row >= RowCount())
        return false;
    table()->setCurrentCell(row, col);
    return true;
}

void TStringAlignGrid::moveVertically(int step)
{
    const int row = Row() + step;
    // There is no wrapping; a move past the data rows is ignored.
    if (row >= FixedRows() && row < RowCount())
        table()->setCurrentCell(row, Col());
}

bool TStringAlignGrid::editorKey(QKeyEvent *event)
{
    // Returning true consumes the key; false lets QLineEdit handle it. OnKeyDown may change the
    // key, and setting it to 0 swallows it.
    int key = event->key();
    const int shift = int(event->modifiers());
    OnKeyDown(this, key, shift);
    if (key == 0)
        return true;
    const bool alt = event->modifiers() & Qt::AltModifier;
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (!m_tabMovesCell)
            return false;
        // At the last (first) cell Tab (Shift+Tab) leaves the grid.
        return moveBy(key == Qt::Key_Backtab || (shift & Qt::ShiftModifier) ? -1 : 1);
    case Qt::Key_F4:
        DropDown();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (alt)
            DropDown();
        else
            moveVertically(key == Qt::Key_Up ? -1 : 1);
        return true;
    case Qt::Key_Left:
        // A left key moves to the previous cell only when the caret is at the start with nothing
        // selected; otherwise it moves the caret in the text.
        if (m_editor->cursorPosition() > 0 || m_editor->hasSelectedText())
            return false;
        if (Col() > FixedCols())
            table()->setCurrentCell(Row(), Col() - 1);
        return true;
    case Qt::Key_Right:
        // A right key moves to the next cell only when the caret is at the end with nothing
        // selected.
        if (m_editor->cursorPosition() < m_editor->text().size() || m_editor->hasSelectedText())
            return false;
        if (Col() + 1 < ColCount())
            table()->setCurrentCell(Row(), Col() + 1);
        return true;
    default:
        break;
    }
    const QString text = event->text();
    if (text.size() != 1 || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    QChar ch = text.at(0);
    // OnKeyPress may replace the character or set it to null, which swallows it.
    OnKeyPress(this, ch);
    if (ch.isNull())
        return true;
    // "\r" is the text of the Return key. The edit must be accepted before AutoMoveAfterEdit moves
    // on.
    if (ch == u'\r') {
        if (ValidateEdit() && m_autoMove)
            moveBy(1);
        return true;
    }
    // Backspace and other control characters are not printable and so pass the numbers-only
    // filter.
    if (ch.isPrint() && CellNumberOnly(m_editCol, m_editRow) && !ch.isDigit() && ch != u'-'
        && ch != u'.')
        return true;
    // When the handler replaced the character, the replacement is applied by hand and textEdited
    // is raised so the write-back connection stores it in the cell.
    if (ch != text.at(0)) {
        if (ch == u'\b')
            m_editor->backspace();
        else if (ch.isPrint())
            m_editor->insert(ch);
        Q_EMIT m_editor->textEdited(m_editor->text());
        return true;
    }
    return false;
}

bool TStringAlignGrid::tableKey(QKeyEvent *event)
{
    // Used while the editor is closed. The handlers see the key, but typing does not open an edit.
    int key = event->key();
    OnKeyDown(this, key, int(event->modifiers()));
    if (key == 0)
        return true;
    const QString text = event->text();
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && m_tabMovesCell)
        return moveBy(key == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier) ? -1 : 1);
    if (text.size() != 1 || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    QChar ch = text.at(0);
    OnKeyPress(this, ch);
    return ch.isNull();
}

bool TStringAlignGrid::eventFilter(QObject *watched, QEvent *event)
{
    // Without a table there is nothing to route.
    if (!table())
        return TStringGrid::eventFilter(watched, event);
    if (watched == m_editor) {
        switch (event->type()) {
        case QEvent::KeyPress:
            return editorKey(static_cast<QKeyEvent *>(event));
        case QEvent::FocusOut: {
            const auto reason = static_cast<QFocusEvent *>(event)->reason();
            QWidget *to = QApplication::focusWidget();
            const bool inside = to && (to == table() || table()->isAncestorOf(to));
            // Leaving the grid ends the edit; a refused one keeps the focus.
            if (!inside && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason
                && !ValidateEdit())
                m_editor->setFocus();
            break;
        }
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // Editor clicks are reported in grid coordinates, like clicks on the viewport.
            const QPoint at = toGrid(m_editor, mouse->position().toPoint());
            OnMouseDown(this, mouseButtonOf(mouse->button()), int(mouse->modifiers()), at.x(),
                        at.y());
            break;
        }
        default:
            break;
        }
    } else if (watched == m_pickList && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            choosePick(m_pickList->currentRow());
            return true;
        }
        if (key == Qt::Key_Escape) {
            m_pickList->hide();
            m_editor->setFocus();
            return true;
        }
    } else if (watched == table() && event->type() == QEvent::KeyPress) {
        return tableKey(static_cast<QKeyEvent *>(event));
    } else if (watched == table()->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            // The grid moves the cursor first, then the handler sees the click.
            auto *mouse = static_cast<QMouseEvent *>(event);
            const QModelIndex index = table()->indexAt(mouse->position().toPoint());
            // Clicks on fixed cells do not move the cursor.
            if (index.isValid() && index.row() >= FixedRows() && index.column() >= FixedCols())
                table()->setCurrentCell(index.row(), index.column());
            if (EditorMode())
                m_editor->setFocus(Qt::MouseFocusReason);
            else
                table()->setFocus(Qt::MouseFocusReason);
            const QPoint at = toGrid(table()->viewport(), mouse->position().toPoint());
            OnMouseDown(this, mouseButtonOf(mouse->button()), int(mouse->modifiers()), at.x(),
                        at.y());
            // The press is consumed, so the table's own click handling does not run.
            return true;
        }
        if (event->type() == QEvent::Wheel) {
            auto *wheel = static_cast<QWheelEvent *>(event);
            const QPoint at = toGrid(table()->viewport(), wheel->position().toPoint());
            bool handled = false;
            // A purely horizontal wheel (y delta 0) raises neither event.
            if (wheel->angleDelta().y() < 0)
                OnMouseWheelDown(this, int(wheel->modifiers()), at.x(), at.y(), handled);
            else if (wheel->angleDelta().y() > 0)
                OnMouseWheelUp(this, int(wheel->modifiers()), at.x(), at.y(), handled);
            // When no handler sets handled, the base gets the wheel and the grid scrolls.
            if (handled)
                return true;
        }
    }
    return TStringGrid::eventFilter(watched, event);
}

} // namespace plat
