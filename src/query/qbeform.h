#pragma once

#include "query/docucondition.h"
#include "query/qbecondition.h"
#include "query/querywindow.h"
#include "root/kvform.h"

#include <QLabel>
#include <QPointer>
#include <QStringList>

namespace plat {
class TBitBtn;
class TCheckBox;
class TCheckListBox;
class TClientDataSet;
class TComboBox;
class TDataSet;
class TDataSource;
class TDBCheckBox;
class TField;
class TFont;
class TLabel;
class TListBox;
class TListItem;
class TListView;
class TMemo;
class TMenuItem;
class TPanel;
class TPopupMenu;
class TRadioGroup;
class TSpeedButton;
class TSplitter;
class TStringAlignGrid;
class TTabSheet;
class TToolBar;
class TToolButton;
class TwwDBComboBox;
} // namespace plat

namespace zami {

class TBrokers;
class TExtPageControl;
class TfrmDocuCondition;

//! The modal window in which the user states a query of a maintenance
//! window's main dataset: a condition grid, a free condition text with sort
//! fields, a row limit and the saved schemes. Kept by its owner window and
//! shown again for each query, so the last conditions are still there.
class TQBEForm : public TKVForm, public TQueryWindow
{
    Q_OBJECT

public:
    explicit TQBEForm(plat::TComponent *owner = nullptr);
    ~TQBEForm() override;

    // Designed components.
    plat::TPanel *Panel1 = nullptr, *Panel2 = nullptr, *pnlCondition = nullptr;
    plat::TComboBox *cbTopRow = nullptr;
    plat::TLabel *lblTopRow = nullptr, *lblCondition = nullptr, *Label1 = nullptr;
    plat::TListView *lstCondition = nullptr;
    plat::TToolBar *ToolBar1 = nullptr;
    plat::TToolButton *btnInsert = nullptr, *btnOpen = nullptr, *btnDelete = nullptr,
                      *ToolButton1 = nullptr;
    plat::TPopupMenu *mnList = nullptr;
    plat::TMenuItem *miViewIcon = nullptr, *miViewSmallIcon = nullptr, *miViewList = nullptr,
                    *miViewReport = nullptr;
    plat::TSplitter *Splitter1 = nullptr;
    TExtPageControl *ExtPageControl1 = nullptr;
    plat::TTabSheet *TabSheet1 = nullptr, *TabSheet2 = nullptr, *TabSheet3 = nullptr,
                    *TabSheet30 = nullptr;
    plat::TStringAlignGrid *sg1 = nullptr;
    plat::TComboBox *cboField = nullptr, *CbOperator = nullptr, *cboField2 = nullptr,
                    *CbOperator2 = nullptr;
    plat::TwwDBComboBox *cboValue = nullptr, *cboValue2 = nullptr;
    plat::TDBCheckBox *ckbValue = nullptr, *ckbValue2 = nullptr;
    plat::TRadioGroup *rgLogic = nullptr, *rgLogic2 = nullptr;
    plat::TBitBtn *BbAssign = nullptr, *BBClear = nullptr, *BbAssign2 = nullptr,
                  *BBClear2 = nullptr, *BBOK = nullptr, *BBCancel = nullptr;
    plat::TMemo *Memo1 = nullptr, *Memo2 = nullptr, *moMsgLNG = nullptr;
    plat::TCheckBox *chkBody = nullptr;
    plat::TListBox *ListBox1 = nullptr;
    //! The chosen sort fields; a check mark sorts descending.
    plat::TCheckListBox *ListBox2 = nullptr;
    plat::TSpeedButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr;
    plat::TClientDataSet *cdsTemp = nullptr, *cdsTemp2 = nullptr;
    plat::TDataSource *dsTemp = nullptr, *dsTemp2 = nullptr;

    // The query side the owner window drives.
    void SetQueryTarget(plat::TDataSet *DataSet, const QString &TableName, const QString &KeyFields,
                        const QString &SelectList, int HideRowLimit) override;
    //! A limit missing from the box's list goes in as its first item.
    void SetRowLimit(int Limit) override;
    //! 500 when the box holds no number.
    int GetRowLimit() override;
    //! On OK: the condition for the server and the built order, else the key fields.
    bool ExecuteQuery(QString &Where, QString &Order) override;
    //! The order exactly as built (may be empty).
    bool GetCondition(QString &Where, QString &Order) override;
    //! Fills the page of a saved scheme from its text; false when the text
    //! does not fit (what was filled before stays).
    bool ApplyScheme(int PageIndex, const QString &Condition) override;
    //! The user's schemes of the program, read again into the scheme list.
    void LoadSchemeList();
    //! Stores the active page's content under that name; false on any error.
    bool SaveScheme(const QString &Name, bool Replace);
    //! The active page's content as a scheme stores it, before conversion.
    QString SchemeText() const;
    //! The name dialog while it is shown; null otherwise.
    TfrmDocuCondition *NameDialog() const { return m_nameDialog; }
    //! The condition of the last DoCondition, before any conversion.
    void LastWhere(QString &Where) const;

    //! Builds the condition and order of the active page.
    void DoCondition();
    //! The row the grid may add after the current one; -1 when none.
    int NextInsertRow() const;
    //! Deletes the rows without a field (the only row is cleared instead);
    //! how many were deleted or cleared.
    int RemoveEmptyRows();
    //! One grid row per visible key field; then the first value cell is current.
    void FillKeyRows();
    //! Sets the value box of the advanced (false) or body (true) page up for
    //! its selected field.
    void PrepareValueEditor(bool body);
    //! A message line; empty when the language texts have none.
    QString MessageLine(int index) const;
    //! The grid's operator table (caption TAB code lines).
    QString OperatorLines() const { return m_operatorLines; }
    const TRecordInfoList &RecordInfos() const { return m_infos; }
    //! The field names parallel to the advanced field box's items.
    QStringList AdvancedFieldNames() const { return m_fieldNames; }
    //! Moves a chosen sort field with its check mark; -1 as target: to the end.
    void MoveSortItem(int from, int to);
    //! The window showing the full text of a list item too wide for its list; null when none.
    QLabel *HintWindow() const { return m_hint; }

    Q_INVOKABLE void FormCreate(QObject *Sender);
    Q_INVOKABLE void FormShow(QObject *Sender);
    Q_INVOKABLE void FormClose(QObject *Sender);
    Q_INVOKABLE void FormKeyPress(QObject *Sender, QChar &Key);
    Q_INVOKABLE void ExtPageControl1Change(QObject *Sender);
    Q_INVOKABLE void BBOKClick(QObject *Sender);
    Q_INVOKABLE void sg1SelectCell(QObject *Sender, int ACol, int ARow, bool &CanSelect);
    Q_INVOKABLE void sg1KeyPress(QObject *Sender, QChar &Key);
    Q_INVOKABLE void sg1KeyDown(QObject *Sender, int &Key, int Shift);
    Q_INVOKABLE void sg1MouseDown(QObject *Sender, int Button, int Shift, int X, int Y);
    Q_INVOKABLE void sg1MouseWheelDown(QObject *Sender, int Shift, int X, int Y, bool &Handled);
    Q_INVOKABLE void sg1MouseWheelUp(QObject *Sender, int Shift, int X, int Y, bool &Handled);
    Q_INVOKABLE void sg1PickListClick(QObject *Sender, int ACol, int ARow, int Index);
    Q_INVOKABLE void sg1ValidateEdit(QObject *Sender, int ACol, int ARow, bool &Allowed);
    Q_INVOKABLE void sg1CalcCellColors(QObject *Sender, int ACol, int ARow, int State,
                                       plat::TFont *Font, plat::TColor &Brush);
    Q_INVOKABLE void cboFieldChange(QObject *Sender);
    Q_INVOKABLE void cboField2Change(QObject *Sender);
    Q_INVOKABLE void ForFloatKeyPress(QObject *Sender, QChar &Key);
    Q_INVOKABLE void DateFieldDBComboDlgExit(QObject *Sender);
    Q_INVOKABLE void cboValueExit(QObject *Sender);
    Q_INVOKABLE void BbAssignClick(QObject *Sender);
    Q_INVOKABLE void BbAssign2Click(QObject *Sender);
    Q_INVOKABLE void BBClearClick(QObject *Sender);
    Q_INVOKABLE void BBClear2Click(QObject *Sender);
    Q_INVOKABLE void Memo1Change(QObject *Sender);
    Q_INVOKABLE void Memo2Change(QObject *Sender);
    Q_INVOKABLE void chkBodyClick(QObject *Sender);
    Q_INVOKABLE void ListBox1DblClick(QObject *Sender);
    Q_INVOKABLE void ListBox2DblClick(QObject *Sender);
    //! The item under the point of a sort list shows its full text when it is too wide.
    void ListBox1MouseMove(QObject *Sender, int X, int Y);
    void TabSheet2MouseMove(QObject *Sender);
    Q_INVOKABLE void btnInsertClick(QObject *Sender);
    Q_INVOKABLE void btnOpenClick(QObject *Sender);
    Q_INVOKABLE void btnDeleteClick(QObject *Sender);
    Q_INVOKABLE void lstConditionKeyDown(QObject *Sender, int &Key, int Shift);
    Q_INVOKABLE void lstConditionEdited(QObject *Sender, plat::TListItem *Item, QString &S);
    Q_INVOKABLE void ViewIconExecute(QObject *Sender);
    Q_INVOKABLE void ViewSmallIconExecute(QObject *Sender);
    Q_INVOKABLE void ViewListExecute(QObject *Sender);
    Q_INVOKABLE void ViewReportExecute(QObject *Sender);
    Q_INVOKABLE void ToolButton1Click(QObject *Sender);
    Q_INVOKABLE void cbTopRowKeyPress(QObject *Sender, QChar &Key);

protected:
    //! The owner window's date layout, masks and SQL dialect.
    virtual TQuerySettings QuerySettings() const;
    //! Where the schemes live: the owner's data module's scheme dataset and
    //! application server, and its broker (user and program).
    virtual plat::TClientDataSet *SchemeDataSet() const;
    virtual plat::OleVariant SchemeServer() const;
    virtual TBrokers *SchemeBrokers() const;

private:
    class Watcher;
    class FieldItemDelegate;
    struct ValuePage;
    bool watchedEvent(QObject *watched, QEvent *event);
    void findDesigned();
    ValuePage page(bool body) const;
    TGridFieldOptions gridOptions(bool convertBack) const;
    plat::TField *targetField(const QString &fieldName) const;
    void prepareGridValueCell(int row);
    void appendGridRow();
    void addCondition(bool body);
    void showMessageLine(int index);
    void setViewStyle(int style);
    void updateDefaultButton();
    void watchMemos();
    bool inLastGridColumn() const;
    plat::OleVariant schemeKeys(const QString &name) const;
    plat::OleVariant callSchemeServer(const QString &member, QList<plat::OleVariant> args) const;
    bool findScheme(const QString &name) const;
    void applyGridScheme(const QString &rows);
    void applyAdvancedScheme(const QString &text);
    void fitSchemeColumns();

    QPointer<plat::TDataSet> m_dataSet;
    QString m_tableName;
    QString m_keyFields;
    QString m_selectList;
    TRecordInfoList m_infos;
    QStringList m_fieldNames;
    QStringList m_fieldNames2;
    QString m_operatorLines;
    QString m_lastWhere;
    QString m_lastBodyWhere;
    QString m_lastOrder;
    //! The label of the grid row last selected in the field column.
    QString m_selectedLabel;
    bool m_numberFlag = false;
    bool m_rowLimitHidden = false;
    bool m_textsConverted = false;
    bool m_firstActivation = true;
    //! The full text of a long list item, shown over it.
    QPointer<QLabel> m_hint;
    //! The chosen sort field a mouse drag started on; -1 when none.
    QPointer<QObject> m_watcher;
    QPointer<TfrmDocuCondition> m_nameDialog;
    int m_dragFrom = -1;
    bool m_dragMoved = false;
};

//! A new query window owned by owner (a program window), built from its resources.
plat::TForm *NewQueryWindow(plat::TComponent *owner);

} // namespace zami
