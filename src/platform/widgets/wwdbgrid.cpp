/*
 * Extends the data-aware grid with its own cell and title painting, multi-record selection by
 * bookmarks, title buttons and combo-box editing of fields the dataset marks as "CustomEdit".
 * WwTableView and WwHeaderView pass mouse and key input to the grid's events in view coordinates.
 * WwCellDelegate paints each cell inside a ReadRecord callback for that row's record and builds
 * QComboBox editors from comboSource, which finds the named combo component through the owner
 * chain and reads its items and style by Qt property. The selection is a list of bookmarks that is
 * emptied whenever the dataset's active state changes, and m_cellFont is one font shared by every
 * cell and title paint.
 */
#include "platform/widgets/wwdbgrid.h"

#include "platform/widgets/stdcontrols.h"
#include "platform/widgets/wwdbcombo.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTableView>

namespace plat {

namespace {

TColor fromQColor(const QColor &color)
{
    // Only red, green and blue are kept; the palette colour's alpha is dropped.
    return RGB(color.red(), color.green(), color.blue());
}

QString trimmedRight(const QString &text)
{
    // Only trailing whitespace goes: "A  " becomes "A", while " A" stays as it is.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

bool isNumeric(const TField *field)
{
    // Decides whether a cell's text is aligned right.
    switch (field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        return true;
    default:
        return false;
    }
}

} // namespace

// The items of the owner window's combo box that edits a "CustomEdit" field.
struct TwwDBGrid::ComboSource
{
    // Stays false unless comboSource finds a usable combo box; shown and stored are parallel
    // lists, so item i displays shown[i] and stores stored[i].
    bool valid = false;
    bool editable = true;
    QStringList shown;
    QStringList stored;

    int indexOfStored(const QString &value) const
    {
        // Trailing whitespace is ignored on both sides and the first match wins: with stored ["A
        // ", "A"], the value "A" gives 0.
        const QString wanted = trimmedRight(value);
        for (int i = 0; i < stored.size(); ++i) {
            if (trimmedRight(stored.at(i)) == wanted)
                return i;
        }
        return -1;
    }
};

class WwTableView : public QTableView
{
public:
    TwwDBGrid *grid = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // Base painting comes first so that RowsPainted draws over the cells.
        QTableView::paintEvent(event);
        if (!grid)
            return;
        // A table view paints its rows on the viewport, so the painter targets that widget.
        QPainter painter(viewport());
        grid->RowsPainted(painter);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        QTableView::mousePressEvent(event);
        if (!grid)
            return;
        // Viewport positions are mapped into view coordinates, the same frame the header and
        // MouseCoord use.
        const QPoint at = grid->toGrid(viewport(), event->position().toPoint());
        // Ctrl with the left button toggles the record under the mouse in the selection, after the
        // base handler has made the click's cell current; the title row (Y 0) and space outside
        // the rows (-1) give NoBookmark.
        if (grid->m_multiSelect && event->button() == Qt::LeftButton
            && (event->modifiers() & Qt::ControlModifier)) {
            const TGridCoord cell = grid->MouseCoord(at.x(), at.y());
            const TBookmark bookmark = cell.Y > 0 ? grid->BookmarkAt(cell.Y) : NoBookmark;
            if (grid->IsBookmarkSelected(bookmark))
                grid->UnselectBookmark(bookmark);
            else
                grid->SelectBookmark(bookmark);
        }
        // Every press reaches MouseDown, after any toggle.
        grid->MouseDown(mouseButtonOf(event->button()), int(event->modifiers()), at.x(), at.y());
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        QTableView::mouseMoveEvent(event);
        if (!grid)
            return;
        const QPoint at = grid->toGrid(viewport(), event->position().toPoint());
        grid->OnMouseMove(grid, int(event->modifiers()), at.x(), at.y());
    }

    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        QTableView::mouseDoubleClickEvent(event);
        if (grid)
            grid->OnDblClick(grid);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // If the OnKeyDown handler sets key to 0, the press is accepted and the table never sees
        // it.
        int key = event->key();
        if (grid)
            grid->OnKeyDown(grid, key, int(event->modifiers()));
        if (key == 0) {
            event->accept();
            return;
        }
        QTableView::keyPressEvent(event);
    }

    void keyReleaseEvent(QKeyEvent *event) override
    {
        int key = event->key();
        if (grid)
            grid->OnKeyUp(grid, key, int(event->modifiers()));
        if (key == 0) {
            event->accept();
            return;
        }
        QTableView::keyReleaseEvent(event);
    }
};

class WwHeaderView : public QHeaderView
{
public:
    explicit WwHeaderView(TwwDBGrid *grid)
        : QHeaderView(Qt::Horizontal)
        , m_grid(grid)
    {
        // Clickable sections make sectionClicked fire for title buttons; mouse tracking delivers
        // moves with no button held, for OnMouseMove.
        setSectionsClickable(true);
        setHighlightSections(false);
        viewport()->setMouseTracking(true);
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        // The grid paints the whole section, so the base header painting is skipped.
        m_grid->paintTitle(*painter, rect, logicalIndex);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // The base handler runs first so that clicking and resizing sections still work.
        QHeaderView::mousePressEvent(event);
        const QPoint at = m_grid->toGrid(viewport(), event->position().toPoint());
        m_grid->MouseDown(mouseButtonOf(event->button()), int(event->modifiers()), at.x(), at.y());
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        QHeaderView::mouseMoveEvent(event);
        const QPoint at = m_grid->toGrid(viewport(), event->position().toPoint());
        m_grid->OnMouseMove(m_grid, int(event->modifiers()), at.x(), at.y());
    }

private:
    TwwDBGrid *m_grid;
};

class WwCellDelegate : public QStyledItemDelegate
{
public:
    // Parented to the grid, so the delegate is destroyed with it.
    explicit WwCellDelegate(TwwDBGrid *grid)
        : QStyledItemDelegate(grid)
        , m_grid(grid)
    { }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        TColumn *column = m_grid->Column(index.column());
        TField *field = column ? column->Field() : nullptr;
        TDataSet *ds = m_grid->DataSet();
        // Cells without a field or dataset get the default painting.
        if (!field || !ds) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        int state = 0;
        if (option.state & QStyle::State_Selected)
            state |= gdSelected;
        if (option.state & QStyle::State_HasFocus)
            state |= gdFocused;
        // Model rows start at 0 and record numbers at 1, so row 0 is record 1.
        const int recNo = index.row() + 1;
        painter->save();
        try {
            // The callback runs while the dataset reads that record, as BookmarkAt also relies on,
            // so IsSelected and the field's text refer to this row; m_drawingRecNo tells handlers
            // which record is being drawn.
            ds->ReadRecord(recNo, [&] {
                m_grid->m_drawingRecNo = recNo;
                // A cell is highlighted when the view selects it, or when MultiSelect is on and
                // its record's bookmark is in the list.
                const bool highlight
                    = (state & gdSelected) || (m_grid->m_multiSelect && m_grid->IsSelected());
                TFont *font = m_grid->m_cellFont;
                // The shared font is reset from the grid's font for each cell, so what a handler
                // changes for one cell does not carry over to the next.
                font->Assign(m_grid->Font());
                TColor brush = m_grid->Color();
                if (highlight) {
                    brush = fromQColor(option.palette.color(QPalette::Highlight));
                    font->SetColor(fromQColor(option.palette.color(QPalette::HighlightedText)));
                }
                // The handler gets the default font and brush and may change either.
                m_grid->CalcCellColors(field, state, highlight, font, brush);
                painter->fillRect(option.rect, toQColor(brush));
                // A field with check-box values is drawn as a box, checked when its text equals
                // the first value ignoring case.
                const QStringList check = TwwDBGrid::CheckBoxValues(field);
                if (!check.isEmpty()) {
                    m_grid->DrawCheckBox(*painter, option.rect,
                                         field->Text().compare(check.at(0), Qt::CaseInsensitive)
                                             == 0);
                } else {
                    painter->setClipRect(option.rect);
                    painter->setFont(font->toQFont());
                    painter->setPen(toQColor(font->Color()));
                    // Numeric fields are aligned right, inside a 2-pixel margin on each side.
                    const Qt::Alignment align
                        = (isNumeric(field) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
                    painter->drawText(option.rect.adjusted(2, 0, -2, 0), int(align),
                                      m_grid->CellText(field));
                    painter->setClipping(false);
                }
                // The hook runs after the content, with the brush the handler chose.
                m_grid->DataCellDrawn(*painter, option.rect, field, state, brush);
            });
        } catch (const std::exception &) {
            // A failing colour handler leaves the cell as far as it got.
        }
        // Reset after the catch so it holds even when a handler throws.
        m_grid->m_drawingRecNo = -1;
        painter->restore();
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        // Cells that are not user-checkable get the default event handling.
        if (!(model->flags(index) & Qt::ItemIsUserCheckable))
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        switch (event->type()) {
        case QEvent::MouseButtonRelease: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // A release toggles only with the left button and inside the cell.
            if (mouse->button() != Qt::LeftButton
                || !option.rect.contains(mouse->position().toPoint()))
                return false;
            break;
        }
        case QEvent::MouseButtonPress:
            // Returning false lets the view handle the press.
            return false; // the press makes the cell current
        case QEvent::MouseButtonDblClick:
            // No editor opens on a check-box cell.
            return static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Only Space or Select toggles from the keyboard.
            if (key != Qt::Key_Space && key != Qt::Key_Select)
                return false;
            break;
        }
        default:
            return false;
        }
        // Checked becomes Unchecked; any other state, partly checked included, becomes Checked.
        const bool checked = model->data(index, Qt::CheckStateRole).toInt() == Qt::Checked;
        return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        // Only "CustomEdit" fields with a usable combo box get a combo editor; all others get the
        // default editor.
        const TwwDBGrid::ComboSource source = sourceOf(index);
        if (!source.valid)
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto *box = new QComboBox(parent);
        box->setFrame(false);
        box->setEditable(source.editable);
        box->setInsertPolicy(QComboBox::NoInsert); // typed texts are values, not new items
        for (int i = 0; i < source.shown.size(); ++i)
            box->addItem(source.shown.at(i), source.stored.at(i));
        return box;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *box = qobject_cast<QComboBox *>(editor);
        if (!box) {
            QStyledItemDelegate::setEditorData(editor, index);
            return;
        }
        // The current item is the first whose stored value matches; a value with no match shows as
        // text in an editable box and leaves a non-editable box at index -1.
        const QString value = index.data(Qt::EditRole).toString();
        const int item = sourceOf(index).indexOfStored(value);
        box->setCurrentIndex(item);
        if (item < 0 && box->isEditable())
            box->setEditText(value);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override
    {
        auto *box = qobject_cast<QComboBox *>(editor);
        if (!box) {
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        int item = box->currentIndex();
        QString stored;
        if (box->isEditable()) {
            // A typed text that is a shown part stores its value; any other is stored as typed.
            item = box->findText(box->currentText(), Qt::MatchFixedString | Qt::MatchCaseSensitive);
            const QVariant value = item >= 0 ? box->itemData(item) : QVariant();
            stored = value.isValid() ? value.toString() : box->currentText();
        } else if (item >= 0) {
            stored = box->itemData(item).toString();
        } else {
            // A non-editable box with nothing picked writes nothing.
            return;
        }
        // An unchanged value is not written back to the model.
        if (stored != index.data(Qt::EditRole).toString())
            model->setData(index, stored, Qt::EditRole);
    }

private:
    // The source is read on every call, so the editor follows the combo box's current items and
    // style.
    TwwDBGrid::ComboSource sourceOf(const QModelIndex &index) const
    {
        TColumn *column = m_grid->Column(index.column());
        return m_grid->comboSource(column ? column->Field() : nullptr);
    }

    TwwDBGrid *m_grid;
};

TwwDBGrid::TwwDBGrid(TComponent *owner)
    : TDBGrid(owner, new WwTableView)
    , m_cellFont(new TFont(this))
{
    // The base class holds the WwTableView created above; the back-pointer lets it forward input
    // and painting to this grid.
    auto *table = static_cast<WwTableView *>(view());
    table->grid = this;
    table->viewport()->setMouseTracking(true);
    table->setItemDelegate(new WwCellDelegate(this));
    auto *header = new WwHeaderView(this);
    table->setHorizontalHeader(header);
    header->setFont(TitleFont()->toQFont());
    // A title click raises OnTitleButtonClick with the column's field name, only when TitleButtons
    // is on and the section maps to a column.
    connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
        TColumn *column = Column(section);
        if (m_titleButtons && column)
            OnTitleButtonClick(this, column->FieldName());
    });
    SetColor(clWindow);
}

TwwDBGrid::~TwwDBGrid()
{
    // The view outlives this object's part; it must not call back.
    if (auto *table = static_cast<WwTableView *>(view()))
        table->grid = nullptr;
}

void TwwDBGrid::SetTitleButtons(bool on)
{
    m_titleButtons = on;
}

void TwwDBGrid::SetTitleImageList(TImageList *images)
{
    // Stops the previous image list from repainting this grid's titles.
    if (m_titleImages)
        disconnect(m_titleImages, nullptr, this, nullptr);
    m_titleImages = images;
    if (images)
        connect(images, &TImageList::changed, this,
                [this] { view()->horizontalHeader()->update(); });
    view()->horizontalHeader()->viewport()->update();
}

void TwwDBGrid::SetTitleColor(TColor color)
{
    m_titleColor = color;
    view()->horizontalHeader()->viewport()->update();
}

void TwwDBGrid::SetTitleAlignment(TAlignment alignment)
{
    m_titleAlignment = alignment;
    view()->horizontalHeader()->viewport()->update();
}

void TwwDBGrid::SetMultiSelect(bool on)
{
    // Highlighting depends on MultiSelect, so the rows are repainted.
    m_multiSelect = on;
    selectionChanged();
}

void TwwDBGrid::SelectRecord()
{
    // Selects the dataset's current record; does nothing with no dataset or a closed one.
    if (TDataSet *ds = DataSet(); ds && ds->Active())
        SelectBookmark(ds->GetBookmark());
}

void TwwDBGrid::UnselectRecord()
{
    if (TDataSet *ds = DataSet(); ds && ds->Active())
        UnselectBookmark(ds->GetBookmark());
}

void TwwDBGrid::ToggleRecord()
{
    if (IsSelected())
        UnselectRecord();
    else
        SelectRecord();
}

bool TwwDBGrid::IsSelected() const
{
    TDataSet *ds = DataSet();
    return ds && ds->Active() && IsBookmarkSelected(ds->GetBookmark());
}

void TwwDBGrid::SelectBookmark(TBookmark bookmark)
{
    TDataSet *ds = DataSet();
    // Invalid bookmarks and ones already listed are rejected, so each bookmark appears at most
    // once.
    if (!ds || !ds->BookmarkValid(bookmark) || m_selected.contains(bookmark))
        return;
    m_selected.append(bookmark);
    selectionChanged();
}

void TwwDBGrid::UnselectBookmark(TBookmark bookmark)
{
    // Repaints only when a bookmark was actually removed.
    if (m_selected.removeOne(bookmark))
        selectionChanged();
}

bool TwwDBGrid::IsBookmarkSelected(TBookmark bookmark) const
{
    // NoBookmark is never reported as selected.
    return bookmark != NoBookmark && m_selected.contains(bookmark);
}

void TwwDBGrid::SelectAll()
{
    TDataSet *ds = DataSet();
    if (!ds || !ds->Active())
        return;
    // Read in place: moving past the last record would fetch the next packet.
    for (int recNo = 1; recNo <= ds->DisplayRecordCount(); ++recNo) {
        // Each displayed record is read in place for its bookmark: with 20 displayed records,
        // records 1 to 20 are added.
        const TBookmark bookmark = BookmarkAt(recNo);
        if (bookmark != NoBookmark && !m_selected.contains(bookmark))
            m_selected.append(bookmark);
    }
    // One repaint after the whole batch.
    selectionChanged();
}

void TwwDBGrid::UnselectAll()
{
    m_selected.clear();
    selectionChanged();
}

QList<TBookmark> TwwDBGrid::SelectedList() const
{
    TDataSet *ds = DataSet();
    QList<TBookmark> list;
    if (!ds || !ds->Active())
        return list;
    // Bookmarks whose records are no longer valid are left out of the result but stay in
    // m_selected.
    for (TBookmark bookmark : m_selected) {
        if (ds->BookmarkValid(bookmark))
            list.append(bookmark);
    }
    return list;
}

TBookmark TwwDBGrid::BookmarkAt(int recNo) const
{
    TDataSet *ds = DataSet();
    TBookmark bookmark = NoBookmark;
    // With no dataset the result is NoBookmark.
    if (ds)
        ds->ReadRecord(recNo, [&] { bookmark = ds->GetBookmark(); });
    return bookmark;
}

QPoint TwwDBGrid::toGrid(const QWidget *from, const QPoint &point) const
{
    return from->mapTo(view(), point);
}

TGridCoord TwwDBGrid::MouseCoord(int x, int y) const
{
    TGridCoord cell;
    QTableView *table = view();
    // A point outside the view returns the default-constructed coordinate.
    if (!table || !table->rect().contains(x, y))
        return cell;
    const QPoint inRows = table->viewport()->mapFrom(table, QPoint(x, y));
    const QHeaderView *indicator = table->verticalHeader();
    const QHeaderView *titles = table->horizontalHeader();
    // X is 0 over the indicator column and otherwise the data column plus 1, so a point in the
    // second data column gives 2; -1 past the last column.
    if (!indicator->isHidden() && x >= indicator->geometry().left()
        && x <= indicator->geometry().right()) {
        cell.X = 0;
    } else {
        const int column = table->columnAt(inRows.x());
        cell.X = column < 0 ? -1 : column + 1;
    }
    // Y is 0 over the title row, the data row plus 1 below it, and -1 past the last row.
    if (!titles->isHidden() && y >= titles->geometry().top() && y <= titles->geometry().bottom()) {
        cell.Y = 0;
    } else {
        // A point above the rows' viewport gives -1 without asking rowAt.
        const int row = inRows.y() < 0 ? -1 : table->rowAt(inRows.y());
        cell.Y = row < 0 ? -1 : row + 1;
    }
    return cell;
}

TwwDBGrid::ComboSource TwwDBGrid::comboSource(TField *field) const
{
    ComboSource source;
    TDataSet *ds = field ? field->DataSet() : nullptr;
    if (!ds)
        return source;
    // The dataset's control type for the field must be "CustomEdit" in any case, and its trimmed
    // parameters name the combo component.
    const TControlType type = ds->ControlType(field->FieldName());
    const QString name = type.Parameters.trimmed();
    if (type.Type.compare(QLatin1String("CustomEdit"), Qt::CaseInsensitive) != 0 || name.isEmpty())
        return source;
    TComponent *combo = nullptr;
    // Searches the owner, then that owner's owner and so on, so the nearest owner holding the name
    // wins.
    for (TComponent *owner = Owner(); owner && !combo; owner = owner->Owner())
        combo = owner->FindComponent(name);
    if (!combo)
        return source;
    // Read by property so that any combo box of the window serves.
    const QMetaObject *meta = combo->metaObject();
    const int style = meta->indexOfProperty("Style");
    // Needs Items and Style properties, and either a TComboBox descendant or a Style of type
    // TComboBoxStyle.
    if (meta->indexOfProperty("Items") < 0 || style < 0
        || (!combo->inherits("plat::TComboBox")
            && meta->property(style).metaType() != QMetaType::fromType<TComboBoxStyle>()))
        return source;
    const QVariant itemsValue = combo->property("Items");
    // Items may be a string list or one newline-separated string with empty lines dropped:
    // "A\n\nB" gives A and B.
    const QStringList items = itemsValue.typeId() == QMetaType::QStringList
        ? itemsValue.toStringList()
        : itemsValue.toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // A MapList property decides when present; otherwise the items count as pairs if any of them
    // contains a TAB.
    const bool mapped = meta->indexOfProperty("MapList") >= 0
        ? combo->property("MapList").toBool()
        : std::any_of(items.begin(), items.end(),
                      [](const QString &item) { return item.contains(QLatin1Char('\t')); });
    for (const QString &item : items) {
        source.shown.append(mapped ? TwwDBCustomComboBox::DisplayPart(item) : item);
        source.stored.append(mapped ? TwwDBCustomComboBox::StoredPart(item) : item);
    }
    const int styleValue = combo->property("Style").toInt();
    // Only these three styles let the grid's editor take typed text; any other style gives a
    // pick-only list.
    source.editable
        = styleValue == csDropDown || styleValue == csSimple || styleValue == csOwnerDrawVariable;
    // Set only when every check above has passed.
    source.valid = true;
    return source;
}

QString TwwDBGrid::CellText(TField *field) const
{
    const ComboSource source = comboSource(field);
    if (source.valid) {
        // A field value that an item stores shows as that item's display part; any other value
        // shows the default text.
        const int item = source.indexOfStored(field->Text());
        if (item >= 0)
            return source.shown.at(item);
    }
    return TDBGrid::CellText(field);
}

void TwwDBGrid::CalcCellColors(TField *field, int state, bool highlight, TFont *font, TColor &brush)
{
    // Virtual hooks that by default just raise the matching events.
    OnCalcCellColors(this, field, state, highlight, font, brush);
}

void TwwDBGrid::CalcTitleAttributes(const QString &fieldName, TFont *font, TColor &brush)
{
    OnCalcTitleAttributes(this, fieldName, font, brush);
}

void TwwDBGrid::DrawCheckBox(QPainter &painter, const QRect &rect, bool checked)
{
    QStyleOptionButton option;
    // At most 13 pixels and never larger than the cell, centred in it.
    const int size = std::min({ rect.width(), rect.height(), 13 });
    option.rect = QRect(0, 0, size, size);
    option.rect.moveCenter(rect.center());
    option.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    // Drawn with the view's style, so the box matches the platform look.
    view()->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, view());
}

// Empty hooks for descendants to override.
void TwwDBGrid::DataCellDrawn(QPainter &, const QRect &, TField *, int, TColor) { }

void TwwDBGrid::RowsPainted(QPainter &) { }

void TwwDBGrid::MouseDown(int button, int shift, int x, int y)
{
    OnMouseDown(this, button, shift, x, y);
}

void TwwDBGrid::ActiveChanged()
{
    // Bookmarks name records of one opening only.
    m_selected.clear();
    // Runs after the selection is emptied.
    TDBGrid::ActiveChanged();
}

void TwwDBGrid::selectionChanged()
{
    // The view may be null, in which case nothing is repainted.
    if (view())
        view()->viewport()->update();
}

void TwwDBGrid::paintTitle(QPainter &painter, const QRect &rect, int column)
{
    TColumn *col = Column(column);
    TField *field = col ? col->Field() : nullptr;
    painter.save();
    try {
        // Shares m_cellFont with the cells, so the title font is assigned before every title
        // paint.
        TFont *font = m_cellFont;
        font->Assign(TitleFont());
        TColor brush = m_titleColor;
        CalcTitleAttributes(col ? col->FieldName() : QString(), font, brush);
        painter.fillRect(rect, toQColor(brush));
        // Shadow lines on the right and bottom edges separate the titles.
        painter.setPen(toQColor(clBtnShadow));
        painter.drawLine(rect.topRight(), rect.bottomRight());
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        QRect textRect = rect.adjusted(3, 0, -3, 0);
        int image = -1;
        // The handler sets the image index only when title images exist and the column has a
        // field; an index outside the list draws nothing.
        if (m_titleImages && field)
            OnCalcTitleImage(this, field, image);
        if (m_titleImages && image >= 0 && image < m_titleImages->Count()) {
            const QImage picture = m_titleImages->GetImage(image);
            // The image sits at the right of the text area, centred vertically, and the text ends
            // 2 pixels left of it: with a text right edge of 97 and a 16-pixel image, the image
            // starts at 82 and the text ends at 80.
            const int left = textRect.right() - picture.width() + 1;
            painter.drawImage(left, rect.top() + (rect.height() - picture.height()) / 2, picture);
            textRect.setRight(left - 2);
        }
        painter.setFont(font->toQFont());
        painter.setPen(toQColor(font->Color()));
        // Center and right justify map to the matching Qt alignment; any other value aligns left.
        const Qt::Alignment align = m_titleAlignment == taCenter ? Qt::AlignHCenter
            : m_titleAlignment == taRightJustify                 ? Qt::AlignRight
                                                                 : Qt::AlignLeft;
        painter.drawText(textRect, int(align | Qt::AlignVCenter), col ? col->Caption() : QString());
    } catch (const std::exception &) {
        // A failing title handler leaves the title as far as it got.
    }
    painter.restore();
}

} // namespace plat
