#pragma once

#include "platform/components/collection.h"
#include "platform/core/guard.h"
#include "platform/data/datasource.h"
#include "platform/widgets/control.h"

class QTableView;

namespace plat {

class TDBGrid;
class DataSetModel;

//! A column of a data grid: the field it shows, its title and width.
class TColumn : public TCollectionItem
{
    Q_OBJECT
    Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)

public:
    using TCollectionItem::TCollectionItem;
    QString FieldName() const { return m_fieldName; }
    void SetFieldName(const QString &name);
    //! The title; the field's display label when none was set.
    QString Caption() const;
    void SetCaption(const QString &caption);
    //! Pixels; from the field's display width when none was set.
    int Width() const;
    void SetWidth(int width);
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);
    //! The field shown; null when the dataset is closed or lacks it.
    TField *Field() const;

private:
    friend class TDBGrid;
    TDBGrid *grid() const;
    QString m_fieldName;
    QString m_caption;
    int m_width = -1;
    bool m_visible = true;
    bool m_readOnly = false;
};

//! A grid of a data source's records: one row per record, read from the
//! dataset as rows are painted (nothing is copied). Without designed
//! Columns it shows the visible fields. The current row follows the
//! dataset and the other way round; editing a cell edits the field. A
//! field registered as "CheckBox" (checked;unchecked values) shows a check
//! mark.
class TDBGrid : public TWinControl, private TDataLink
{
    Q_OBJECT
    Q_PROPERTY(plat::TDataSource *DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(plat::TCollection *Columns READ Columns)
    Q_PROPERTY(plat::TFont *TitleFont READ TitleFont WRITE SetTitleFont)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(int IndicatorWidth READ IndicatorWidth)
    Q_PROPERTY(plat::Method OnColEnter READ getOnColEnter WRITE setOnColEnter)

public:
    explicit TDBGrid(TComponent *owner = nullptr);
    ~TDBGrid() override;
    TDataSource *DataSource() const { return TDataLink::DataSource(); }
    void SetDataSource(TDataSource *source) { TDataLink::SetDataSource(source); }
    TDataSet *DataSet() const { return TDataLink::DataSet(); }
    TCollection *Columns() const { return m_columns; }
    //! The columns shown: the designed ones, or one per visible field.
    int ColumnCount() const;
    TColumn *Column(int index) const;
    TFont *TitleFont() const { return m_titleFont; }
    void SetTitleFont(TFont *font);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    //! Width of the row indicator column.
    int IndicatorWidth() const;
    //! Width of the area the columns share.
    int ClientWidth() const;
    //! The column of the cell cursor; -1 when none.
    int SelectedIndex() const;
    void SetSelectedIndex(int index);
    TField *SelectedField() const;
    //! Makes the column of field the selected one; nothing when none shows it.
    void SetSelectedField(TField *field);
    //! Width of a shown column / sets it.
    int ColumnWidth(int index) const;
    void SetColumnWidth(int index, int width);
    QTableView *view() const;
    //! The text a cell of field shows for the record the fields hold.
    virtual QString CellText(TField *field) const;
    //! Rebuilds the columns after the fields' visibility, order or widths
    //! changed; the dataset asks for it by itself.
    void LayoutChanged() override;

    TNotifyEvent OnColEnter;
    PLAT_EVENT_ACCESSORS(OnColEnter)

protected:
    //! Over a view of a derived grid's own making.
    TDBGrid(TComponent *owner, QTableView *table);
    //! The checked and unchecked values of a field registered as "CheckBox";
    //! empty for other fields.
    static QStringList CheckBoxValues(const TField *field);
    QPalette::ColorRole colorRole() const override { return QPalette::Base; }
    void ActiveChanged() override;
    void DataSetChanged() override;
    void DataSetScrolled() override;
    void RecordChanged(TField *field) override;
    void EditingChanged() override;

private:
    friend class TColumn;
    friend class DataSetModel;
    void layoutChanged();
    void followDataSet();
    void columnResized(int index, int pixels);
    TCollection *m_columns;
    TCollection *m_autoColumns; // one per visible field without designed columns
    DataSetModel *m_model;
    TFont *m_titleFont;
    int m_column = -1; // of the cell cursor
    bool m_readOnly = false;
    Guard m_following;
    Guard m_laying; // while the grid sets widths, or takes one the user dragged
};

} // namespace plat
