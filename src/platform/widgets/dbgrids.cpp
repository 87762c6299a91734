/*
 * Shows a dataset's records in a QTableView through DataSetModel, which caches nothing and reads
 * each cell inside the dataset's ReadRecord for that row. TDBGrid is also the data link: dataset
 * notifications reset the model or refresh one row, and followDataSet moves the view's current
 * cell to the dataset's record, while the view's currentChanged handler moves the dataset the
 * other way. Two guards break these loops. m_following keeps the grid's own cursor moves from
 * moving the dataset, and m_laying keeps code-set widths and resets from counting as user drags
 * and skips nested layout rebuilds. Columns come from the designed collection when it has items,
 * otherwise from one automatic column per visible field.
 */
#include "platform/widgets/dbgrids.h"

#include <QAbstractTableModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>

namespace plat {

QStringList TDBGrid::CheckBoxValues(const TField *field)
{
    // Without a dataset there is no registration to consult.
    if (!field || !field->DataSet())
        return {};
    const TControlType type = field->DataSet()->ControlType(field->FieldName());
    // Only the type name CheckBox, in any case, qualifies; an empty list tells callers to show
    // plain text.
    if (type.Type.compare(QLatin1String("CheckBox"), Qt::CaseInsensitive) != 0)
        return {};
    QStringList values = type.Parameters.split(QLatin1Char(';'));
    // Padded to two because setData reads at(1); parameters "Y" give "Y" and an empty unchecked
    // value.
    while (values.size() < 2)
        values.append(QString());
    return values;
}

class DataSetModel : public QAbstractTableModel
{
public:
    explicit DataSetModel(TDBGrid *grid)
        : QAbstractTableModel(grid)
        , m_grid(grid)
    { }

    void reset()
    {
        // Nothing is cached, so a reset only makes the view ask rowCount and data again.
        beginResetModel();
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        TDataSet *ds = m_grid->DataSet();
        // Zero rows while the dataset is closed.
        return parent.isValid() || !ds || !ds->Active() ? 0 : ds->DisplayRecordCount();
    }

    int columnCount(const QModelIndex &parent = {}) const override
    {
        // Hidden columns are counted too; hiding happens in the view.
        return parent.isValid() ? 0 : m_grid->ColumnCount();
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        TColumn *column = m_grid->Column(index.column());
        TField *field = column ? column->Field() : nullptr;
        TDataSet *ds = m_grid->DataSet();
        if (!field || !ds)
            return {};
        const QStringList check = TDBGrid::CheckBoxValues(field);
        QVariant result;
        if (role == Qt::CheckStateRole && !check.isEmpty()) {
            // Row r is record r + 1 because RecNo counts from 1; the field is read inside the
            // callback that ReadRecord runs for that record.
            ds->ReadRecord(index.row() + 1, [&] {
                // Only the checked value is compared: any other text, the unchecked value
                // included, shows unchecked.
                result = field->Text().compare(check.at(0), Qt::CaseInsensitive) == 0
                    ? Qt::Checked
                    : Qt::Unchecked;
            });
        } else if ((role == Qt::DisplayRole && check.isEmpty()) || role == Qt::EditRole) {
            ds->ReadRecord(index.row() + 1, [&] {
                result = role == Qt::EditRole ? field->Text() : m_grid->CellText(field);
            });
        }
        return result;
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        TColumn *column = m_grid->Column(index.column());
        TField *field = column ? column->Field() : nullptr;
        TDataSet *ds = m_grid->DataSet();
        if (!field || !ds || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
            return false;
        try {
            // Fields hold only the current record, so the dataset moves to the cell's row first;
            // if it stays elsewhere, nothing is written.
            if (ds->RecNo() != index.row() + 1)
                ds->SetRecNo(index.row() + 1);
            if (ds->RecNo() != index.row() + 1)
                return false;
            // Only browse state is put into edit; a record already in edit or insert is written as
            // it is.
            if (ds->State() == dsBrowse)
                ds->Edit();
            const QStringList check = TDBGrid::CheckBoxValues(field);
            if (role == Qt::CheckStateRole && !check.isEmpty())
                field->SetEditText(check.at(value.toInt() == Qt::Checked ? 0 : 1));
            else if (role == Qt::EditRole)
                field->SetText(value.toString());
            else
                return false;
        } catch (const Exception &) {
            // The value stays as it was; the dataset keeps its state.
            return false;
        }
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        TColumn *column = m_grid->Column(index.column());
        TField *field = column ? column->Field() : nullptr;
        // A read-only grid, column or field, or a disabled source, leaves cells selectable but not
        // editable.
        if (!field || m_grid->ReadOnly() || column->ReadOnly() || field->ReadOnly()
            || !m_grid->DataSource()->Enabled())
            return f;
        // Check fields get a user-checkable cell instead of a text editor.
        return f
            | (TDBGrid::CheckBoxValues(field).isEmpty() ? Qt::ItemIsEditable
                                                        : Qt::ItemIsUserCheckable);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal)
            return {};
        if (role == Qt::DisplayRole) {
            TColumn *column = m_grid->Column(section);
            return column ? column->Caption() : QVariant();
        }
        if (role == Qt::FontRole)
            return m_grid->TitleFont()->toQFont();
        if (role == Qt::ForegroundRole)
            return toQColor(m_grid->TitleFont()->Color());
        return {};
    }

    void rowChanged(int row)
    {
        // Rows out of range are ignored; an empty dataset's RecNo 0 gives -1.
        if (row >= 0 && row < rowCount())
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    }

private:
    TDBGrid *m_grid;
};

void TColumn::SetFieldName(const QString &name)
{
    m_fieldName = name;
    emit changed();
}

QString TColumn::Caption() const
{
    if (!m_caption.isEmpty())
        return m_caption;
    TField *field = Field();
    // With no open field, the field name stands as the title.
    return field ? field->DisplayLabel() : m_fieldName;
}

void TColumn::SetCaption(const QString &caption)
{
    m_caption = caption;
    emit changed();
}

int TColumn::Width() const
{
    if (m_width >= 0)
        return m_width;
    TField *field = Field();
    TDBGrid *g = grid();
    // 64 pixels when nothing can be measured.
    if (!field || !g || !g->widget())
        return 64;
    const QFontMetrics metrics(g->Font()->toQFont());
    // Display width counts characters: at 7 pixels per digit, a width of 10 gives 74 pixels.
    return field->DisplayWidth() * metrics.horizontalAdvance(QLatin1Char('0')) + 4;
}

void TColumn::SetWidth(int width)
{
    // Negative values clamp to 0, so once set, the width no longer follows the field.
    m_width = std::max(0, width);
    emit changed();
}

void TColumn::SetVisible(bool visible)
{
    m_visible = visible;
    emit changed();
}

void TColumn::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    emit changed();
}

TDBGrid *TColumn::grid() const
{
    // Null when the collection's parent is not a grid.
    return qobject_cast<TDBGrid *>(Collection()->parent());
}

TField *TColumn::Field() const
{
    TDBGrid *g = grid();
    TDataSet *ds = g ? g->DataSet() : nullptr;
    // Looked up on each call, so the column follows a dataset that is reopened.
    return ds && ds->Active() ? ds->FindField(m_fieldName) : nullptr;
}

TDBGrid::TDBGrid(TComponent *owner)
    : TDBGrid(owner, new QTableView)
{ }

TDBGrid::TDBGrid(TComponent *owner, QTableView *table)
    : TWinControl(owner, table)
    , m_columns(new TCollection(this, [](TCollection *c) { return new TColumn(c); }))
    , m_autoColumns(new TCollection(this, [](TCollection *c) { return new TColumn(c); }))
    , m_model(new DataSetModel(this))
    , m_titleFont(new TFont(this))
{
    SetTabStop(true);
    view()->setModel(m_model);
    view()->setSelectionMode(QAbstractItemView::SingleSelection);
    view()->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view()->verticalHeader()->setFixedWidth(11);
    view()->verticalHeader()->setDefaultSectionSize(18);
    view()->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                            | QAbstractItemView::AnyKeyPressed);
    SetBounds(0, 0, 320, 120);
    // Column property changes rebuild the view but not the automatic columns.
    connect(m_columns, &TCollection::changed, this, &TDBGrid::layoutChanged);
    connect(m_autoColumns, &TCollection::changed, this, &TDBGrid::layoutChanged);
    connect(m_titleFont, &TFont::changed, this,
            [this] { view()->horizontalHeader()->setFont(m_titleFont->toQFont()); });
    connect(view()->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int index, int, int pixels) {
                // Widths that layoutChanged sets run under m_laying; only the user's drags reach
                // columnResized.
                if (!m_laying.isLocked())
                    columnResized(index, pixels);
            });
    connect(view()->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current, const QModelIndex &) {
                // Against the column kept over model resets, which lose the current index.
                if (current.isValid() && current.column() != m_column) {
                    m_column = current.column();
                    // Fires only for a real column change, not when a reset keeps the same column.
                    OnColEnter(this);
                }
                TDataSet *ds = DataSet();
                // Under m_following the move came from followDataSet and already matches the
                // dataset.
                if (m_following.isLocked() || !ds || !current.isValid()
                    || ds->RecNo() == current.row() + 1)
                    return;
                try {
                    ds->SetRecNo(current.row() + 1);
                } catch (const Exception &) {
                    // A record that cannot be left keeps the cursor.
                }
                // Puts the view back on wherever the dataset ended up, which is the old record
                // when the move was refused.
                followDataSet();
            });
}

TDBGrid::~TDBGrid()
{
    // Unlinked in the grid's own destructor, before its members are destroyed.
    TDataLink::SetDataSource(nullptr);
}

QTableView *TDBGrid::view() const
{
    return static_cast<QTableView *>(widget());
}

int TDBGrid::ColumnCount() const
{
    // Designed columns win whenever there is at least one.
    return m_columns->Count() > 0 ? m_columns->Count() : m_autoColumns->Count();
}

TColumn *TDBGrid::Column(int index) const
{
    TCollection *columns = m_columns->Count() > 0 ? m_columns : m_autoColumns;
    return static_cast<TColumn *>(columns->Item(index));
}

void TDBGrid::SetTitleFont(TFont *font)
{
    m_titleFont->Assign(font);
}

int TDBGrid::IndicatorWidth() const
{
    return view() ? view()->verticalHeader()->width() : 0;
}

int TDBGrid::ClientWidth() const
{
    return widget() ? widget()->contentsRect().width() : 0;
}

int TDBGrid::SelectedIndex() const
{
    return view() ? view()->currentIndex().column() : -1;
}

void TDBGrid::SetSelectedIndex(int index)
{
    if (!view() || index < 0 || index >= ColumnCount())
        return;
    // Keeps the current row; with no current cell, row -1, row 0 is used.
    const int row = std::max(0, view()->currentIndex().row());
    view()->setCurrentIndex(m_model->index(row, index));
}

TField *TDBGrid::SelectedField() const
{
    TColumn *column = Column(SelectedIndex());
    return column ? column->Field() : nullptr;
}

void TDBGrid::SetSelectedField(TField *field)
{
    for (int i = 0; field && i < ColumnCount(); ++i) {
        // The first column that shows the field wins.
        if (Column(i)->Field() == field) {
            SetSelectedIndex(i);
            return;
        }
    }
}

QString TDBGrid::CellText(TField *field) const
{
    return field ? field->DisplayText() : QString();
}

int TDBGrid::ColumnWidth(int index) const
{
    return view() && index >= 0 && index < ColumnCount() ? view()->columnWidth(index) : 0;
}

void TDBGrid::SetColumnWidth(int index, int width)
{
    // Sets the column's own width, so it stops following the field's display width.
    if (TColumn *column = Column(index))
        column->SetWidth(width);
}

void TDBGrid::ActiveChanged()
{
    LayoutChanged();
}

// A width the user drags is kept where the column takes its width from: its
// own width, or its field's display width (which a saved grid view keeps).
// The grid already shows it, so the field's change rebuilds nothing.
void TDBGrid::columnResized(int index, int pixels)
{
    TColumn *column = index < ColumnCount() ? Column(index) : nullptr;
    if (!column)
        return;
    // Held through SetDisplayWidth so that any LayoutChanged it leads to returns at once.
    const GuardLocker locker(m_laying);
    TField *field = column->Field();
    // A column with its own width, or without an open field, keeps plain pixels.
    if (column->m_width >= 0 || !field) {
        column->m_width = std::max(0, pixels);
        return;
    }
    const int digit = std::max(1, QFontMetrics(Font()->toQFont()).horizontalAdvance(u'0'));
    // The inverse of Width(): the 4-pixel margin is dropped and the result is rounded to the
    // nearest digit, at least 1; with 7-pixel digits, 80 pixels gives (76 + 3) / 7 = 11
    // characters.
    field->SetDisplayWidth(std::max(1, (pixels - 4 + digit / 2) / digit));
}

void TDBGrid::LayoutChanged()
{
    if (m_laying.isLocked())
        return;
    // Without designed columns every visible field gets one, in field order.
    m_autoColumns->blockSignals(true);
    // Signals stay blocked so each Add does not rebuild the view; one layoutChanged follows.
    m_autoColumns->Clear();
    TDataSet *ds = DataSet();
    if (ds && ds->Active() && m_columns->Count() == 0) {
        for (TField *field : ds->Fields()) {
            if (field->Visible())
                static_cast<TColumn *>(m_autoColumns->Add())->m_fieldName = field->FieldName();
        }
    }
    m_autoColumns->blockSignals(false);
    layoutChanged();
}

void TDBGrid::layoutChanged()
{
    // A reset sets the header's sections anew: those are no widths of the user's.
    const GuardLocker locker(m_laying);
    // The reset drops the current index, which followDataSet restores below.
    m_model->reset();
    if (!view())
        return;
    for (int i = 0; i < ColumnCount(); ++i) {
        view()->setColumnWidth(i, Column(i)->Width());
        // Hidden columns stay in the model so view column indexes keep matching collection
        // indexes.
        view()->setColumnHidden(i, !Column(i)->Visible());
    }
    followDataSet();
}

void TDBGrid::DataSetChanged()
{
    const GuardLocker locker(m_laying);
    // A reset rebuilds the header sections, so it runs under m_laying.
    m_model->reset();
    followDataSet();
}

void TDBGrid::DataSetScrolled()
{
    // Resets only when the row count differs; a plain scroll just moves the cursor.
    if (m_model->rowCount() != view()->model()->rowCount(QModelIndex())
        || view()->verticalHeader()->count() != m_model->rowCount()) {
        const GuardLocker locker(m_laying);
        m_model->reset();
    }
    followDataSet();
}

void TDBGrid::RecordChanged(TField *)
{
    TDataSet *ds = DataSet();
    if (ds)
        m_model->rowChanged(ds->RecNo() - 1);
}

void TDBGrid::EditingChanged()
{
    // Insert and cancel change the rows. Editing a record does not, and a
    // reset would close the cell editor that is writing into it.
    if (view()->verticalHeader()->count() != m_model->rowCount()) {
        const GuardLocker locker(m_laying);
        m_model->reset();
    } else if (TDataSet *ds = DataSet()) {
        m_model->rowChanged(ds->RecNo() - 1);
    }
    followDataSet();
}

void TDBGrid::followDataSet()
{
    TDataSet *ds = DataSet();
    // With no record, as in an empty dataset, the view is left as it is.
    if (!view() || !ds || !ds->Active() || ds->RecNo() < 1)
        return;
    const GuardLocker locker(m_following);
    // Keeps the user's column across record moves; falls back to 0 when the stored column is gone
    // or was never set.
    const int column = m_column >= 0 && m_column < ColumnCount() ? m_column : 0;
    const QModelIndex index = m_model->index(ds->RecNo() - 1, column);
    // Runs under m_following, so currentChanged does not move the dataset back.
    view()->setCurrentIndex(index);
    view()->scrollTo(index);
}

} // namespace plat
