/*
 * Drives the query-by-example window. It turns a target dataset into the field lists of three
 * condition pages: a grid of field, operator, value and logic rows; an advanced text page with
 * sort fields; and a body page for conditions on detail records. It then hands what the user
 * entered to the zami condition builders, which return WHERE and ORDER BY text. SetQueryTarget has
 * to run before the window is shown or queried, because it fills m_infos, m_fieldNames and the
 * pick lists that later steps read. Saved schemes are written as text by SchemeText, sent to the
 * owner's application server, listed from the data module's cdsSaveCondition dataset and restored
 * by ApplyScheme.
 */
#include "query/qbeform.h"

#include "controls/extpage.h"
#include "kernel/alertlog.h"
#include "kernel/knlradical.h"
#include "kernel/release.h"
#include "platform/components/typinfo.h"
#include "platform/data/clientdataset.h"
#include "platform/data/datasource.h"
#include "platform/data/field.h"
#include "platform/data/wwclientdataset.h"
#include "platform/remote/automation.h"
#include "platform/widgets/dbctrls.h"
#include "platform/widgets/dialogs.h"
#include "platform/widgets/extctrls.h"
#include "platform/widgets/listview.h"
#include "platform/widgets/menus.h"
#include "platform/widgets/pagecontrol.h"
#include "platform/widgets/stdcontrols.h"
#include "platform/widgets/stringaligngrid.h"
#include "platform/widgets/toolbar.h"
#include "platform/widgets/wwdbcombo.h"
#include "root/brokers.h"
#include "root/radicalcd.h"
#include "root/radicalcf.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDate>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTextOption>
#include <QTimer>

#include <memory>

namespace zami {

namespace {

// The language-file section from which the window reads its captions, its operator table and its
// message lines.
const QString Section = QStringLiteral("TQBEForm");
// Column indexes of sg1. Row 0 is the fixed header row, and condition rows start at FixedRows().
constexpr int FieldCol = 0, OperatorCol = 1, ValueCol = 2, LogicCol = 3;
// The logic word a new or incomplete grid row gets, and the first item of the logic column's pick
// list.
const QString And = QStringLiteral("AND");

// Separators of a saved scheme's text.
constexpr QChar Bel(7), Bs(8), Etx(3), Tab(9);
// Joins the four cells of one grid row inside a saved scheme; BS ends each row.
const QString CrLf = QStringLiteral("\r\n");
// The longest scheme name that lstConditionEdited accepts, counted in QString characters.
constexpr int MaxSchemeName = 20;

// The mask with nothing typed, as a masked cell shows it before any edit.
QString emptyMaskText(const QString &mask)
{
    // The text before the first ';' is the pattern. The third ';' section, when present, gives the
    // blank character; otherwise '_' is used.
    const QString body = mask.section(QLatin1Char(';'), 0, 0);
    const QString blankPart = mask.section(QLatin1Char(';'), 2, 2);
    const QChar blank = blankPart.isEmpty() ? QLatin1Char('_') : blankPart.at(0);
    QString text;
    for (int i = 0; i < body.size(); ++i) {
        const QChar c = body.at(i);
        // Case-changing characters take no place in the shown text.
        if (c == QLatin1Char('!') || c == QLatin1Char('>') || c == QLatin1Char('<'))
            continue;
        // A backslash makes the next pattern character a literal, so it is copied as it stands.
        if (c == QLatin1Char('\\') && i + 1 < body.size()) {
            text += body.at(++i);
            continue;
        }
        // Each input placeholder shows as the blank character and every other character is copied.
        // For example, "!99/99/9999;1;_" gives "__/__/____".
        text += QStringLiteral("09#LlAaCc").contains(c) ? blank : c;
    }
    return text;
}

} // namespace

//! Hands the events of the controls the window watches to it.
class TQBEForm::Watcher : public QObject
{
public:
    // Parented to the form. The form's destructor also deletes it early, before the watched
    // controls go.
    explicit Watcher(TQBEForm *form)
        : QObject(form)
        , m_form(form)
    { }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A true result from watchedEvent swallows the event, so the watched control never sees
        // it.
        return m_form->watchedEvent(watched, event);
    }

private:
    TQBEForm *m_form;
};

//! Draws a field item "padded label<TAB>expression" with its tab expanded to
//! tab stops of so many characters.
class TQBEForm::FieldItemDelegate : public QStyledItemDelegate
{
public:
    // tabChars is the tab stop distance, measured in widths of the character '0' in the item's
    // font.
    FieldItemDelegate(int tabChars, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_tabChars(tabChars)
    { }
    int tabChars() const { return m_tabChars; }

protected:
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // The style draws the item with its text removed, so that background, selection and focus
        // still come from the style, and only the text is drawn by hand.
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QString text = item.text;
        item.text.clear();
        item.widget->style()->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
        QTextOption layout(Qt::AlignLeft | Qt::AlignVCenter);
        // Example: with '0' 7 px wide and tabChars 10, tab stops fall every 70 px, so the
        // expressions after each label's TAB line up in one column.
        layout.setTabStopDistance(item.fontMetrics.horizontalAdvance(QLatin1Char('0'))
                                  * m_tabChars);
        painter->save();
        painter->setPen(item.palette.color(
            item.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        // A 3 px margin on both sides keeps the text off the item's edges.
        painter->drawText(QRectF(item.rect.adjusted(3, 0, -3, 0)), text, layout);
        painter->restore();
    }

private:
    int m_tabChars;
};

//! The controls of one condition page.
struct TQBEForm::ValuePage
{
    plat::TComboBox *field;
    plat::TComboBox *op;
    plat::TwwDBComboBox *value;
    plat::TDBCheckBox *check;
    plat::TRadioGroup *logic;
    plat::TMemo *memo;
    plat::TClientDataSet *temp;
    // Points to m_fieldNames or m_fieldNames2. Its entries match the field box's items by index.
    const QStringList *fieldNames;
};

// Creates the query window owned by owner. The caller still has to call SetQueryTarget before
// using it.
plat::TForm *NewQueryWindow(plat::TComponent *owner)
{
    return plat::Create<TQBEForm>(owner);
}

TQBEForm::TQBEForm(plat::TComponent *owner)
    : TKVForm(owner)
{
    registerExtControls();
}

TQBEForm::~TQBEForm()
{
    // The watched controls go before the window's QObject children do.
    delete m_watcher.data();
    // m_hint is a top-level tooltip label with no parent, so only this line and FormClose delete
    // it.
    delete m_hint.data();
}

// Binds each designed member to the component of the same name. A name that is missing, or that
// belongs to a component of another class, leaves the member null, because qobject_cast gives
// null.
void TQBEForm::findDesigned()
{
    const auto find = [this](auto *&member, const char *name) {
        // The cast target is taken from the member's own pointee type, so one lambda serves every
        // member type.
        member = qobject_cast<std::remove_reference_t<decltype(*member)> *>(
            FindComponent(QLatin1String(name)));
    };
    find(Panel1, "Panel1");
    find(Panel2, "Panel2");
    find(pnlCondition, "pnlCondition");
    find(cbTopRow, "cbTopRow");
    find(lblTopRow, "lblTopRow");
    find(lblCondition, "lblCondition");
    find(Label1, "Label1");
    find(lstCondition, "lstCondition");
    find(ToolBar1, "ToolBar1");
    find(btnInsert, "btnInsert");
    find(btnOpen, "btnOpen");
    find(btnDelete, "btnDelete");
    find(ToolButton1, "ToolButton1");
    find(mnList, "mnList");
    find(miViewIcon, "miViewIcon");
    find(miViewSmallIcon, "miViewSmallIcon");
    find(miViewList, "miViewList");
    find(miViewReport, "miViewReport");
    find(Splitter1, "Splitter1");
    find(ExtPageControl1, "ExtPageControl1");
    find(TabSheet1, "TabSheet1");
    find(TabSheet2, "TabSheet2");
    find(TabSheet3, "TabSheet3");
    find(TabSheet30, "TabSheet30");
    find(sg1, "sg1");
    find(cboField, "cboField");
    find(CbOperator, "CbOperator");
    find(cboField2, "cboField2");
    find(CbOperator2, "CbOperator2");
    find(cboValue, "cboValue");
    find(cboValue2, "cboValue2");
    find(ckbValue, "ckbValue");
    find(ckbValue2, "ckbValue2");
    find(rgLogic, "rgLogic");
    find(rgLogic2, "rgLogic2");
    find(BbAssign, "BbAssign");
    find(BBClear, "BBClear");
    find(BbAssign2, "BbAssign2");
    find(BBClear2, "BBClear2");
    find(BBOK, "BBOK");
    find(BBCancel, "BBCancel");
    find(Memo1, "Memo1");
    find(Memo2, "Memo2");
    find(moMsgLNG, "moMsgLNG");
    find(chkBody, "chkBody");
    find(ListBox1, "ListBox1");
    find(ListBox2, "ListBox2");
    find(SpeedButton1, "SpeedButton1");
    find(SpeedButton2, "SpeedButton2");
    find(cdsTemp, "cdsTemp");
    find(cdsTemp2, "cdsTemp2");
    find(dsTemp, "dsTemp");
    find(dsTemp2, "dsTemp2");
}

// --- creation and showing ------------------------------------------------------

void TQBEForm::FormCreate(QObject *Sender)
{
    // The members are bound before the base class's creation step and everything below uses them.
    findDesigned();
    TKVForm::FormCreate(Sender);
    CbOperator->SetItemIndex(0);
    CbOperator2->SetItemIndex(0);
    rgLogic->SetItemIndex(0);
    rgLogic2->SetItemIndex(0);
    // Each temporary dataset is opened and given one appended record, so that its QBE field can
    // hold the value being typed on the advanced or body page.
    for (plat::TClientDataSet *temp : { cdsTemp, cdsTemp2 }) {
        temp->Open();
        temp->Append();
    }
    ExtPageControl1->SetActivePage(TabSheet1);
    // The body page stays hidden until chkBody is checked. TabSheet30 is never shown by this code.
    TabSheet3->SetTabVisible(false);
    TabSheet30->SetTabVisible(false);

    // The operator table is read from the language file, with the built-in table as the fallback.
    // Operator captions and codes are both looked up in it later.
    m_operatorLines
        = GetLangText(Section, QStringLiteral("C_Operators"), true, DefaultOperatorLines());
    sg1->SetCells(
        FieldCol, 0,
        GetLangText(Section, QStringLiteral("Cells00"), true, QStringLiteral("查询字段")));
    sg1->SetCells(OperatorCol, 0,
                  GetLangText(Section, QStringLiteral("Cells10"), true, QStringLiteral("操作符")));
    sg1->SetCells(ValueCol, 0,
                  GetLangText(Section, QStringLiteral("Cells20"), true, QStringLiteral("条件")));
    // Message lines are split on LF or CR LF. MessageLine(index) reads them back by position, and
    // empty text gives no lines at all.
    const QString lines = GetLangText(Section, QStringLiteral("moMsgLngLines"), false, QString());
    moMsgLNG->SetLines(lines.isEmpty() ? QStringList()
                                       : lines.split(QRegularExpression(QStringLiteral("\r?\n"))));

    // Pixel widths of the field, operator, value and logic columns.
    const int widths[] = { 131, 88, 187, 32 };
    for (int col = 0; col < 4; ++col)
        sg1->SetColWidths(col, widths[col]);
    // The operator column offers only captions; LookupCode turns a caption back into its code when
    // conditions are built.
    sg1->SetColPickList(OperatorCol, OperatorCaptions(m_operatorLines));
    sg1->SetColPickList(LogicCol, { And, QStringLiteral("OR") });

    // Controls whose platform class publishes no such event are watched here.
    auto *watcher = new Watcher(this);
    m_watcher = watcher;
    // The top-row box publishes no key event, so its line edit is watched, and watchedEvent passes
    // keys through cbTopRowKeyPress to keep the text to digits.
    if (auto *box = qobject_cast<QComboBox *>(cbTopRow->widget()); box && box->lineEdit())
        box->lineEdit()->installEventFilter(watcher);
    // Mouse tracking on both list viewports lets watchedEvent show hints for long items without a
    // button held, and lets it drag sort items in ListBox2.
    for (plat::TListBox *list : { ListBox1, static_cast<plat::TListBox *>(ListBox2) }) {
        if (auto *view = qobject_cast<QListWidget *>(list->widget())) {
            view->setMouseTracking(true);
            view->viewport()->setMouseTracking(true);
            view->viewport()->installEventFilter(watcher);
        }
    }
    // Movement over the advanced page's own surface hides any field hint that is still showing.
    TabSheet2->widget()->setMouseTracking(true);
    TabSheet2->widget()->installEventFilter(watcher);
    // Field items are drawn with their tab expanded to the code page's tab stops.
    const QString page = GetUICodePage();
    // Tab stops are 6 characters for code pages 936 and 950 and 10 for any other code page,
    // matching the shorter labels that AdvancedLabelWidth pads for those pages.
    const int tabChars = page == QLatin1String("936") || page == QLatin1String("950") ? 6 : 10;
    const QString sample = tabChars == 6 ? QStringLiteral("测试") : QStringLiteral("Test");
    for (plat::TComboBox *box : { cboField, cboField2 }) {
        if (auto *combo = qobject_cast<QComboBox *>(box->widget())) {
            combo->setItemDelegate(new FieldItemDelegate(tabChars, combo));
            // The height of a sample text in the box's font, plus 2 or 5 px, sets the minimum item
            // height of the drop-down list.
            const int height = QFontMetrics(combo->font()).boundingRect(sample).height()
                + (tabChars == 6 ? 2 : 5);
            combo->view()->setStyleSheet(
                QStringLiteral("QAbstractItemView::item { min-height: %1px; }").arg(height));
        }
    }
    // The designed key filters are dropped here. PrepareValueEditor puts ForFloatKeyPress back
    // only for number fields.
    cboValue->OnKeyPress.clear();
    cboValue2->OnKeyPress.clear();
    // The memo change handlers must be connected before the memos are edited, or the logic radio
    // groups would never be enabled.
    watchMemos();
    updateDefaultButton();
}

void TQBEForm::watchMemos()
{
    // The memo publishes no change event; its widget tells.
    const auto watch = [this](plat::TMemo *memo, void (TQBEForm::*handler)(QObject *)) {
        // Each memo's textChanged calls its change handler with the memo as Sender, which keeps
        // the handler's logic group enabled only while there is text to join to.
        if (auto *edit = qobject_cast<QPlainTextEdit *>(memo->widget()))
            connect(edit, &QPlainTextEdit::textChanged, this,
                    [this, memo, handler] { (this->*handler)(memo); });
    };
    watch(Memo1, &TQBEForm::Memo1Change);
    watch(Memo2, &TQBEForm::Memo2Change);
}

void TQBEForm::FormShow(QObject *Sender)
{
    TKVForm::FormShow(Sender);
    // A drop-down list as wide as its widest item, inside the page.
    const auto fitDropDown = [](plat::TComboBox *box, int extra) {
        auto *combo = qobject_cast<QComboBox *>(box->widget());
        if (!combo || !box->Parent())
            return;
        const QFontMetrics metrics(combo->font());
        int widest = 0;
        for (int i = 0; i < combo->count(); ++i)
            widest = std::max(widest, metrics.horizontalAdvance(combo->itemText(i)));
        const int limit = box->Parent()->Width() - box->Left() - 5;
        // Example: widest item 200, extra 60, box width 150, parent width 500, box left 100. The
        // limit is 395, the cap is min(260, 395) = 260, and max(150, 260) = 260 px.
        combo->view()->setMinimumWidth(
            std::max(box->Width(), std::min(widest + extra, std::max(limit, box->Width()))));
    };
    fitDropDown(cboField, 60);
    fitDropDown(cboField2, 60);
    fitDropDown(CbOperator, 5);
    fitDropDown(CbOperator2, 5);
    // Under release 9 with code page 950, the row-limit box becomes an editable drop-down.
    if (isRelease9() && GetUICodePage() == QLatin1String("950"))
        cbTopRow->SetStyle(plat::csDropDown);

    // What the first activation does: the window shows the grid page first.
    if (m_firstActivation) {
        m_firstActivation = false;
        ExtPageControl1->SetActivePage(TabSheet1);
        Memo1->SetHeight(Memo1->Height() + 10);
        // A visible body check box starts unchecked, with its page hidden.
        if (chkBody->Visible()) {
            TabSheet3->SetTabVisible(false);
            chkBody->SetChecked(false);
        }
    }
    updateDefaultButton();
}

void TQBEForm::FormClose(QObject *)
{
    delete m_hint.data();
}

// OK is the default button on every page but the grid. There, Enter is left to FormKeyPress to
// move between rows.
void TQBEForm::updateDefaultButton()
{
    BBOK->SetDefault(ExtPageControl1->ActivePage() != TabSheet1);
}

void TQBEForm::ExtPageControl1Change(QObject *)
{
    updateDefaultButton();
}

// True while the grid has focus and its cursor is in the logic column.
bool TQBEForm::inLastGridColumn() const
{
    const plat::TWinControl *active = ActiveControl();
    return active == sg1 && sg1->Col() == LogicCol;
}

void TQBEForm::FormKeyPress(QObject *, QChar &Key)
{
    // Escape cancels and closes the window. The key is cleared so that no control handles it as
    // well.
    if (Key == QChar(27)) {
        Key = QChar();
        SetModalResult(plat::mrCancel);
        Close();
        return;
    }
    if (Key != QLatin1Char('\r'))
        return;
    // In the grid, Enter does something only in the logic column. There it appends a row when
    // NextInsertRow allows one, and otherwise goes back to the field cell of the same row.
    if (ActiveControl() == sg1) {
        if (sg1->Col() != LogicCol)
            return;
        Key = QChar();
        const int next = NextInsertRow();
        if (next > 0)
            appendGridRow();
        else
            sg1->SetCol(FieldCol);
        return;
    }
    // Enter confirms on the pages where OK is the default button, except in
    // the condition texts, which take line breaks.
    const plat::TWinControl *active = ActiveControl();
    // Elsewhere, Enter clicks OK when OK is the default button. The condition memos are excluded
    // so that they still take line breaks.
    if (BBOK->Default() && active != Memo1 && active != Memo2) {
        Key = QChar();
        BBOK->Click();
    }
}

// --- the query side -----------------------------------------------------------

TQuerySettings TQBEForm::QuerySettings() const
{
    // The defaults of TQuerySettings stand when the owner is not a TfrmRadical. The edit masks
    // also need the owner's data module.
    TQuerySettings s;
    if (auto *window = qobject_cast<TfrmRadical *>(Owner())) {
        s.DateStyle = window->DateStyle;
        s.DateSeparator = window->DateSeparator;
        s.SqlType = window->SqlType;
        s.DatabaseName = window->DatabaseName;
        s.NoDBPrefix = window->NoDBPrefix;
        if (window->DataModule) {
            window->DataModule->DateFieldEditMask(s.DateEditMask);
            window->DataModule->YMFieldEditMask(s.YearMonthEditMask);
        }
    }
    return s;
}

TGridFieldOptions TQBEForm::gridOptions(bool convertBack) const
{
    const TQuerySettings s = QuerySettings();
    TGridFieldOptions options;
    options.DateEditMask = s.DateEditMask;
    options.YearMonthEditMask = s.YearMonthEditMask;
    // The data module gives its date and year-month fields its edit masks
    // together with its text handlers, so the mask tells which they carry.
    options.TextHandlers = [s](const plat::TField *field) {
        // An empty mask never matches, so fields without an edit mask carry no handlers.
        if (!s.DateEditMask.isEmpty() && field->EditMask() == s.DateEditMask)
            return TTextHandlers::Date;
        if (!s.YearMonthEditMask.isEmpty() && field->EditMask() == s.YearMonthEditMask)
            return TTextHandlers::YearMonth;
        return TTextHandlers::None;
    };
    // The items of the in-grid combo box that the owner's browse grid edits the field with.
    QPointer<plat::TComponent> owner = Owner();
    // Searches the owner's gdHead grid for a combo box child whose published DataField equals the
    // field name, ignoring case, and offers that combo's items as the field's fixed values.
    options.ValueList = [owner](const plat::TField *field) -> QStringList {
        auto *grid = owner
            ? qobject_cast<plat::TWinControl *>(owner->FindComponent(QStringLiteral("gdHead")))
            : nullptr;
        if (!grid)
            return {};
        for (plat::TControl *child : grid->Controls()) {
            auto *combo = qobject_cast<plat::TComboBox *>(child);
            // The property is read only when the combo publishes it; otherwise the check stops
            // before the read.
            if (combo && plat::publishedProperty(combo, QStringLiteral("DataField"))
                && combo->property("DataField")
                        .toString()
                        .compare(field->FieldName(), Qt::CaseInsensitive)
                    == 0)
                return combo->Items();
        }
        return {};
    };
    // Pick-list labels are converted back only before the one window-wide conversion, so they are
    // not converted twice.
    if (convertBack)
        options.PickListLabel = [this](const QString &label) {
            return KvConverter->UIToSourceText(plat::OleVariant(label)).toString();
        };
    return options;
}

void TQBEForm::SetQueryTarget(plat::TDataSet *DataSet, const QString &TableName,
                              const QString &KeyFields, const QString &SelectList, int HideRowLimit)
{
    // The dataset, table and keys are kept for every later lookup, condition build and default
    // order.
    m_dataSet = DataSet;
    m_tableName = TableName;
    m_keyFields = KeyFields;
    // For the ATTACH table, the caller's select list is replaced with the attachment select list.
    m_selectList = TableName.compare(QStringLiteral("ATTACH"), Qt::CaseInsensitive) == 0
        ? AttachSelectList()
        : SelectList.trimmed();
    // firstCall stays true until the whole window has been converted once, further down this
    // method.
    const bool firstCall = !m_textsConverted;

    // Labels come in the interface code page; before the one conversion of
    // the whole window they go back, so that they are not converted twice.
    std::function<QString(const QString &)> toDB;
    if (firstCall)
        toDB = [this](const QString &label) {
            return KvConverter->DataToDBText(plat::OleVariant(label)).toString();
        };
    const TAdvancedFieldList advanced
        = BuildAdvancedFieldList(DataSet, m_tableName, m_selectList, GetUICodePage().toInt(), toDB);
    m_fieldNames = advanced.FieldNames;
    cboField->SetItems(advanced.Items);
    ListBox1->SetItems(advanced.Items);
    // The first field is selected when there is one, so that PrepareValueEditor below sets the
    // value editor up for a real field.
    cboField->SetItemIndex(advanced.Items.isEmpty() ? -1 : 0);
    PrepareValueEditor(false);

    // Hiding the row-limit panel shrinks the client area by 33 px and showing it grows it back.
    // m_rowLimitHidden makes repeated calls with the same choice change nothing.
    const bool hide = HideRowLimit != 0;
    if (hide != m_rowLimitHidden) {
        Panel2->SetVisible(!hide);
        SetClientHeight(ClientHeight() + (hide ? -33 : 33));
        m_rowLimitHidden = hide;
    }
    ExtPageControl1->SetActivePage(TabSheet1);
    updateDefaultButton();

    m_infos.Clear();
    if (lstCondition->Columns()->Count() == 0) {
        lstCondition->Columns()->Add();
        lstCondition->Columns()->Add();
    }
    lstCondition->Column(0)->SetCaption(MessageLine(2));
    lstCondition->Column(1)->SetCaption(MessageLine(3));
    try {
        LoadSchemeList();
    } catch (const std::exception &e) {
        // The query itself works without the saved schemes.
        WriteAlertLog(QStringLiteral("QBEForm-Schemes"), plat::exceptionMessage(e));
    }

    // The grid is emptied down to one cleared row before it is refilled.
    while (sg1->RowCount() > 2)
        sg1->RemoveRow(sg1->RowCount() - 1);
    // The one row that is kept is cleared, and it becomes the first row the key fields fill.
    sg1->ClearRow(1);
    // The descriptors are rebuilt into m_infos, and the returned lines become the field column's
    // pick list.
    const QStringList pick
        = BuildGridFieldList(DataSet, m_tableName, m_selectList, gridOptions(firstCall), m_infos);
    sg1->SetColPickList(FieldCol, pick);

    if (firstCall) {
        // The whole window is converted once. The flags stop later calls from converting the
        // window or the labels again.
        KvConverter->ConvertFormExcept(this, plat::OleVariant(), true);
        m_textsConverted = true;
        Converted = true;
    }
    // Runs after m_infos is rebuilt, because prepareGridValueCell looks each key field's
    // descriptor up by its label.
    FillKeyRows();
}

plat::TField *TQBEForm::targetField(const QString &fieldName) const
{
    // Null when there is no dataset or no name, or when the dataset has no such field.
    return m_dataSet && !fieldName.isEmpty() ? m_dataSet->FindField(fieldName) : nullptr;
}

void TQBEForm::FillKeyRows()
{
    int row = 1;
    // Fills one grid row per key field, skipping unknown fields and, under release 9, hidden ones.
    // Example: keys "MA001,MA002" fill row 1, then insert and fill row 2, leaving row = 3.
    for (const QString &part : m_keyFields.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        plat::TField *field = targetField(part.trimmed());
        if (!field || (isRelease9() && !field->Visible()))
            continue;
        // The first key field reuses the cleared row and each later one appends a row.
        if (row > 1)
            sg1->InsertRow(sg1->RowCount());
        row = sg1->RowCount() - 1;
        sg1->SetCells(FieldCol, row, field->DisplayLabel().trimmed());
        prepareGridValueCell(row);
        row = sg1->RowCount();
    }
    sg1->SetRow(1);
    sg1->SetCol(ValueCol);
    // A cursor already on that cell is not selected again, yet the rebuilt
    // row needs what selecting it gives.
    bool allowed = true;
    sg1SelectCell(sg1, ValueCol, 1, allowed);
}

int TQBEForm::NextInsertRow() const
{
    // Returns -1 when no fields are offered, when the cursor is not on the last row, or when any
    // row lacks a field. Example: rows 1 to 3 filled, with the cursor on row 3, give 4.
    if (sg1->ColPickList(FieldCol).isEmpty())
        return -1;
    const int last = sg1->RowCount() - 1;
    if (sg1->Row() != last)
        return -1;
    for (int row = sg1->FixedRows(); row <= last; ++row) {
        if (sg1->Cells(FieldCol, row).trimmed().isEmpty())
            return -1;
    }
    // A single data row also needs both an operator and a logic word before a second row may
    // follow it.
    if (last == sg1->FixedRows()
        && (sg1->Cells(OperatorCol, last).isEmpty() || sg1->Cells(LogicCol, last).isEmpty()))
        return -1;
    return last + 1;
}

int TQBEForm::RemoveEmptyRows()
{
    int count = 0;
    // Rows are visited from the bottom, so removing one does not shift the rows still to be
    // visited.
    for (int row = sg1->RowCount() - 1; row >= sg1->FixedRows(); --row) {
        if (!sg1->Cells(FieldCol, row).trimmed().isEmpty())
            continue;
        // Empty rows are removed while more than one data row remains. The last one is cleared
        // instead and still counted, so callers treat a lone empty row as tidied too.
        if (sg1->RowCount() - sg1->FixedRows() > 1) {
            sg1->RemoveRow(row);
        } else {
            sg1->ClearRow(row);
        }
        ++count;
    }
    return count;
}

void TQBEForm::appendGridRow()
{
    // The new row starts with the first operator caption and AND, and the cursor moves to its
    // field cell.
    const int row = sg1->RowCount();
    sg1->InsertRow(row);
    const QStringList captions = OperatorCaptions(m_operatorLines);
    sg1->SetCells(OperatorCol, row, captions.value(0));
    sg1->SetCells(LogicCol, row, And);
    sg1->SetRow(row);
    sg1->SetCol(FieldCol);
}

// Sets the value cell of a row up for the row's field.
void TQBEForm::prepareGridValueCell(int row)
{
    // Settings left over from the row's previous field are reset first. An unknown label leaves
    // the cell plain.
    sg1->ResetCell(ValueCol, row);
    const TRecordInfo *info = m_infos.FindByLabel(sg1->Cells(FieldCol, row));
    if (!info)
        return;
    const bool number = FieldTypeClass(info->FieldType) == fcNumber;
    // Release 7 keeps a number cell to numbers even with fixed values.
    if (number && !isRelease9())
        sg1->SetCellNumberOnly(ValueCol, row, true);
    // A number field without fixed values takes numbers only. A check box field offers Y and N,
    // starting at N. Any other field gets its edit mask and, when it has one, its pick list.
    if (number && info->ValueList.isEmpty()) {
        sg1->SetCellNumberOnly(ValueCol, row, true);
    } else if (info->IsCheckBox) {
        sg1->SetCellPickList(ValueCol, row, { QStringLiteral("Y"), QStringLiteral("N") });
        sg1->SetCells(ValueCol, row, QStringLiteral("N"));
    } else {
        sg1->SetCellEditMask(ValueCol, row, info->EditMask);
        if (!info->ValueList.isEmpty())
            sg1->SetCellPickList(ValueCol, row, info->ValueList);
    }
}

void TQBEForm::DoCondition()
{
    TConditionInput input;
    const plat::TTabSheet *active = ExtPageControl1->ActivePage();
    // The grid tab gives qpGrid and TabSheet3 gives qpBody; any other active page counts as
    // advanced.
    input.Page = active == TabSheet1 ? qpGrid : active == TabSheet3 ? qpBody : qpAdvanced;
    // Every data row goes in, empty ones included. The condition builder decides which rows give
    // nothing.
    for (int row = sg1->FixedRows(); row < sg1->RowCount(); ++row)
        input.Rows.append({ sg1->Cells(FieldCol, row), sg1->Cells(OperatorCol, row),
                            sg1->Cells(ValueCol, row), sg1->Cells(LogicCol, row) });
    input.HeadText = Memo1->Text();
    input.BodyChecked = chkBody->Checked();
    input.BodyText = Memo2->Text();
    const QStringList sortItems = ListBox2->Items();
    for (int i = 0; i < sortItems.size(); ++i)
        input.SortItems.append({ sortItems.at(i), ListBox2->Checked(i) });
    const TConditionResult result = zami::DoCondition(input, m_infos, m_operatorLines, m_tableName,
                                                      m_selectList, QuerySettings());
    // The body WHERE is kept only while the body box is checked; LastWhere chooses between it and
    // the plain one.
    m_lastWhere = result.Where;
    m_lastBodyWhere = input.BodyChecked ? result.Where : QString();
    m_lastOrder = result.OrderBy;
}

void TQBEForm::SetRowLimit(int Limit)
{
    const QString text = QString::number(Limit);
    // Outside release 9 the number is only typed into the box. Under release 9 it is selected from
    // the items, and put at their front first when it is not already there.
    if (!isRelease9()) {
        cbTopRow->SetText(text);
        return;
    }
    QStringList items = cbTopRow->Items();
    int index = items.indexOf(text);
    if (index < 0) {
        items.prepend(text);
        cbTopRow->SetItems(items);
        index = 0;
    }
    cbTopRow->SetItemIndex(index);
    cbTopRow->SetText(text);
}

int TQBEForm::GetRowLimit()
{
    bool ok = false;
    const int limit = cbTopRow->Text().trimmed().toInt(&ok);
    // Text that does not read as an integer gives 500. Example: " 200 " gives 200, while "" or
    // "2e3" give 500.
    return ok ? limit : 500;
}

bool TQBEForm::ExecuteQuery(QString &Where, QString &Order)
{
    // The modal result is reset first, so that a result left from an earlier showing does not
    // count as OK.
    SetModalResult(plat::mrNone);
    if (ShowModal() != plat::mrOk)
        return false;
    // Returns the WHERE left by the last DoCondition, which BBOKClick runs, converted from
    // interface text back to source text.
    Where = KvConverter->UIToSourceText(plat::OleVariant(m_lastWhere)).toString();
    // QueryOrder falls back to the key fields when no sort list was built.
    Order = QueryOrder(m_lastOrder, m_keyFields);
    return true;
}

// Builds the condition without showing the window. Unlike ExecuteQuery, the order is not replaced
// by the key fields, so it stays empty on the grid page.
bool TQBEForm::GetCondition(QString &Where, QString &Order)
{
    DoCondition();
    Where = KvConverter->UIToSourceText(plat::OleVariant(m_lastWhere)).toString();
    Order = m_lastOrder;
    return true;
}

bool TQBEForm::ApplyScheme(int PageIndex, const QString &Condition)
{
    plat::TTabSheet *const pages[] = { TabSheet1, TabSheet2, TabSheet3 };
    // Page 0 is the grid, 1 the advanced page and 2 the body page; any other index is refused
    // before anything changes.
    if (PageIndex < 0 || PageIndex > 2)
        return false;
    try {
        // The body tab is made visible before it can be activated.
        if (PageIndex == 2)
            TabSheet3->SetTabVisible(true);
        ExtPageControl1->SetActivePage(pages[PageIndex]);
        if (PageIndex == 0)
            applyGridScheme(Condition);
        else
            applyAdvancedScheme(Condition);
    } catch (const std::exception &e) {
        WriteAlertLog(QStringLiteral("QBEForm-Scheme"), plat::exceptionMessage(e));
        updateDefaultButton();
        return false;
    }
    updateDefaultButton();
    return true;
}

void TQBEForm::applyGridScheme(const QString &text)
{
    // Scheme text is "limit BEL row BS row BS ...", where each row is "field CR LF operator CR LF
    // value CR LF logic".
    while (sg1->RowCount() > 2)
        sg1->RemoveRow(sg1->RowCount() - 1);
    sg1->ClearRow(1);
    const int bel = text.indexOf(Bel);
    if (bel < 0)
        throw plat::Exception(QStringLiteral("The scheme has no row limit"));
    cbTopRow->SetText(text.left(bel));
    bool first = true;
    // The trailing BS leaves an empty last part, which the blank check below skips.
    for (const QString &part : text.mid(bel + 1).split(Bs)) {
        const QString rowText
            = KvConverter->ConvertDataText(plat::OleVariant(part.trimmed())).toString();
        if (rowText.trimmed().isEmpty())
            continue;
        if (!first)
            sg1->InsertRow(sg1->RowCount());
        first = false;
        // The row's field is set up before its cells are written, so that the stored value goes
        // into a cell whose mask and pick list are already in place.
        const int row = sg1->RowCount() - 1;
        const QStringList lines = rowText.split(CrLf);
        sg1->SetCells(FieldCol, row, lines.value(0));
        prepareGridValueCell(row);
        for (int col = FieldCol; col <= LogicCol; ++col)
            sg1->SetCells(col, row, lines.value(col));
    }
    // Release 7 leaves blank values as they were stored.
    if (!isRelease9())
        return;
    // Under release 9, values holding only blanks become truly empty.
    for (int row = sg1->FixedRows(); row < sg1->RowCount(); ++row) {
        if (sg1->Cells(ValueCol, row).trimmed().isEmpty())
            sg1->SetCells(ValueCol, row, QString());
    }
}

void TQBEForm::applyAdvancedScheme(const QString &text)
{
    // Advanced scheme text is "limit BEL head text ETX sort items ETX body flag ETX body text".
    ListBox2->SetItems({});
    const int bel = text.indexOf(Bel);
    if (bel < 0)
        throw plat::Exception(QStringLiteral("The scheme has no row limit"));
    cbTopRow->SetText(text.left(bel));
    const QStringList pieces = text.mid(bel + 1).split(Etx);
    const auto display = [this](const QString &value) {
        return KvConverter->ConvertDataText(plat::OleVariant(value)).toString();
    };
    // The head text is filled before the length check, so a cut-short scheme still sets Memo1
    // before the exception.
    Memo1->SetText(display(pieces.value(0)));
    if (pieces.size() < 4)
        throw plat::Exception(QStringLiteral("The scheme's condition text is cut short"));
    // item BS flag TAB item BS flag TAB ...: an item holds a TAB of its own,
    // so each piece after a BS is the flag, a TAB and the next item.
    const QStringList sorts = pieces.at(1).split(Bs);
    QString item = sorts.value(0);
    for (int i = 1; i < sorts.size(); ++i) {
        const QString &part = sorts.at(i);
        const int tab = part.indexOf(Tab);
        ListBox2->AddItem(display(item));
        ListBox2->SetChecked(ListBox2->Count() - 1, part.left(tab) == QLatin1String("1"));
        // Example: the parts "A\tx", "1\tB\ty" and "0\t" add "A\tx" checked, then "B\ty"
        // unchecked. A part without a TAB ends the items with an empty one that is never added.
        item = tab < 0 ? QString() : part.mid(tab + 1);
    }
    // Only the flag "1" checks the body box; the body tab's visibility follows it.
    const bool body = pieces.at(2) == QLatin1String("1");
    chkBody->SetChecked(body);
    TabSheet3->SetTabVisible(body);
    Memo2->SetText(display(pieces.at(3)));
}

QString TQBEForm::SchemeText() const
{
    // Writes the same layouts that applyGridScheme and applyAdvancedScheme read. The grid layout
    // is chosen only while the grid tab is active.
    QString text = cbTopRow->Text() + Bel;
    if (ExtPageControl1->ActivePage() == TabSheet1) {
        for (int row = sg1->FixedRows(); row < sg1->RowCount(); ++row) {
            // Rows with neither a field nor a value are left out; a row with either one is kept.
            if (sg1->Cells(FieldCol, row).isEmpty() && sg1->Cells(ValueCol, row).isEmpty())
                continue;
            text += QStringList { sg1->Cells(FieldCol, row), sg1->Cells(OperatorCol, row),
                                  sg1->Cells(ValueCol, row), sg1->Cells(LogicCol, row) }
                        .join(CrLf)
                + Bs;
        }
        return text;
    }
    QString sorts;
    const QStringList items = ListBox2->Items();
    for (int i = 0; i < items.size(); ++i)
        sorts += items.at(i) + Bs + (ListBox2->Checked(i) ? u'1' : u'0') + Tab;
    return text + Memo1->Text() + Etx + sorts + Etx + (chkBody->Checked() ? u'1' : u'0') + Etx
        + Memo2->Text();
}

// --- saved schemes -------------------------------------------------------------

plat::TClientDataSet *TQBEForm::SchemeDataSet() const
{
    // Null when the owner is not a TfrmRadical or has no data module; callers then treat schemes
    // as unavailable.
    auto *window = qobject_cast<TfrmRadical *>(Owner());
    return window && window->DataModule ? window->DataModule->cdsSaveCondition : nullptr;
}

plat::OleVariant TQBEForm::SchemeServer() const
{
    auto *window = qobject_cast<TfrmRadical *>(Owner());
    return window && window->DataModule ? window->DataModule->AppServer : plat::OleVariant();
}

TBrokers *TQBEForm::SchemeBrokers() const
{
    auto *window = qobject_cast<TfrmRadical *>(Owner());
    return window ? window->Brokers : nullptr;
}

// (name in the data code page, user, program): how a scheme is known.
plat::OleVariant TQBEForm::schemeKeys(const QString &name) const
{
    const TBrokers *brokers = SchemeBrokers();
    return plat::OleVariant::arrayOf(
        { KvConverter->DataToDBText(plat::OleVariant(name)),
          plat::OleVariant(brokers ? brokers->UserID : QString()),
          plat::OleVariant(brokers ? brokers->ProgramID : QString()) });
}

plat::OleVariant TQBEForm::callSchemeServer(const QString &member,
                                            QList<plat::OleVariant> args) const
{
    const plat::OleVariant server = SchemeServer();
    // Throws when the owner gives no application server object, instead of calling on nothing.
    if (!server.isObject())
        throw plat::Exception(QStringLiteral("There is no application server"));
    return server.toObject()->invoke(member, args);
}

bool TQBEForm::findScheme(const QString &name) const
{
    plat::TClientDataSet *schemes = SchemeDataSet();
    // Besides answering, a successful FindKey leaves the scheme dataset on that record, which
    // btnOpenClick and lstConditionEdited then read.
    return schemes && schemes->Active() && schemes->FindKey(schemeKeys(name).toList());
}

void TQBEForm::LoadSchemeList()
{
    lstCondition->Items()->Clear();
    const plat::TViewStyle style = lstCondition->ViewStyle();
    // The list is filled in list style with updates held back. The scope guard restores both the
    // update state and the style on every exit, including early returns and exceptions.
    lstCondition->SetViewStyle(plat::vsList);
    lstCondition->BeginUpdate();
    const auto restore = qScopeGuard([this, style] {
        lstCondition->EndUpdate();
        lstCondition->SetViewStyle(style);
    });
    try {
        const plat::TCursorGuard hourglass;
        const TBrokers *brokers = SchemeBrokers();
        if (!brokers)
            return;
        // A two-element array (user ID, program ID) tells the server's LoadTable which schemes to
        // load.
        plat::OleVariant keys = plat::OleVariant::createArray({ { 0, 1 } });
        keys.setElement(0, plat::OleVariant(brokers->UserID));
        keys.setElement(1, plat::OleVariant(brokers->ProgramID));
        callSchemeServer(QStringLiteral("LoadTable"), { keys });
        plat::TClientDataSet *schemes = SchemeDataSet();
        if (!schemes)
            return;
        // Closing and reopening makes the dataset show the table that LoadTable just loaded.
        schemes->Close();
        schemes->Open();
        for (schemes->First(); !schemes->Eof(); schemes->Next()) {
            auto *item = static_cast<plat::TListItem *>(lstCondition->Items()->Add());
            item->SetCaption(
                KvConverter
                    ->ConvertDataText(plat::OleVariant(
                        schemes->FieldByName(QStringLiteral("NCONDITION"))->AsString()))
                    .toString());
            const plat::TField *created = schemes->FindField(QStringLiteral("CREATE_DATE"));
            const QString ymd = created ? created->AsString() : QString();
            // A CREATE_DATE of "yyyyMMdd" is shown in the locale's short date format; text that
            // does not read as a date is shown as it is.
            const QDate date = QDate::fromString(ymd.trimmed(), QStringLiteral("yyyyMMdd"));
            item->SetSubItems(
                { date.isValid() ? QLocale().toString(date, QLocale::ShortFormat) : ymd });
        }
        fitSchemeColumns();
    } catch (const std::exception &e) {
        // Any failure is rethrown as a plat::Exception carrying its message; SetQueryTarget logs
        // it and carries on.
        throw plat::Exception(plat::exceptionMessage(e));
    }
}

void TQBEForm::fitSchemeColumns()
{
    // Each column as wide as its caption or its widest text.
    const QFontMetrics metrics(lstCondition->widget()->font());
    // 16 px of room is added to the widest text of each column.
    const int padding = 16;
    for (int col = 0; col < lstCondition->Columns()->Count(); ++col) {
        int width = metrics.horizontalAdvance(lstCondition->Column(col)->Caption());
        for (int i = 0; i < lstCondition->Items()->Count(); ++i) {
            const plat::TListItem *item = lstCondition->Item(i);
            const QString text = col == 0 ? item->Caption() : item->SubItems().value(col - 1);
            width = std::max(width, metrics.horizontalAdvance(text));
        }
        lstCondition->Column(col)->SetWidth(width + padding);
    }
}

bool TQBEForm::SaveScheme(const QString &Name, bool Replace)
{
    try {
        const TBrokers *brokers = SchemeBrokers();
        if (!brokers)
            return false;
        const plat::TTabSheet *active = ExtPageControl1->ActivePage();
        // The page number matches the indexes that ApplyScheme takes when the scheme is opened.
        const int page = active == TabSheet1 ? 0 : active == TabSheet3 ? 2 : 1;
        // Seven parameters: name, user, today as yyyyMMdd, program, scheme text, page and the
        // replace flag.
        plat::OleVariant params = plat::OleVariant::createArray({ { 0, 6 } });
        params.setElement(0, KvConverter->DataToDBText(plat::OleVariant(Name)));
        params.setElement(1, plat::OleVariant(brokers->UserID));
        params.setElement(2, plat::OleVariant(QDate::currentDate().toString(u"yyyyMMdd")));
        params.setElement(3, plat::OleVariant(brokers->ProgramID));
        params.setElement(4, KvConverter->DataToDBText(plat::OleVariant(SchemeText())));
        params.setElement(5, plat::OleVariant(page));
        params.setElement(6, plat::OleVariant(Replace));
        const plat::OleVariant answer
            = callSchemeServer(QStringLiteral("InsertConTable"), { params });
        // The save counts as done only when the server answers with nothing; any answer text
        // counts as failure.
        return answer.isEmpty() || answer.isNull() || answer.toString().isEmpty();
    } catch (const std::exception &e) {
        WriteAlertLog(QStringLiteral("QBEForm-SaveScheme"), plat::exceptionMessage(e));
        return false;
    }
}

void TQBEForm::LastWhere(QString &Where) const
{
    Where = chkBody->Checked() ? m_lastBodyWhere : m_lastWhere;
}

QString TQBEForm::MessageLine(int index) const
{
    // Gives an empty string when the language file supplied fewer lines than index + 1.
    return moMsgLNG->Lines().value(index);
}

void TQBEForm::showMessageLine(int index)
{
    ConvMessageDlg(MessageLine(index), plat::mtError, { plat::mbOK });
}

void TQBEForm::BBOKClick(QObject *)
{
    // Stores the WHERE and ORDER BY that ExecuteQuery returns after the window closes with OK.
    DoCondition();
}

// --- the condition grid -------------------------------------------------------

void TQBEForm::sg1SelectCell(QObject *, int ACol, int ARow, bool &)
{
    // The header row is ignored. An entered row gets the first operator and AND in any empty
    // operator or logic cell.
    if (ARow < sg1->FixedRows())
        return;
    if (sg1->Cells(OperatorCol, ARow).isEmpty())
        sg1->SetCells(OperatorCol, ARow, OperatorCaptions(m_operatorLines).value(0));
    if (sg1->Cells(LogicCol, ARow).isEmpty())
        sg1->SetCells(LogicCol, ARow, And);
    // Entering a field cell records whether its field is a number, which sg1KeyPress filters keys
    // by, and the label that sg1PickListClick compares against to notice a change.
    if (ACol == FieldCol) {
        const TRecordInfo *info = m_infos.FindByLabel(sg1->Cells(FieldCol, ARow));
        m_numberFlag = info && FieldTypeClass(info->FieldType) == fcNumber;
        m_selectedLabel = sg1->Cells(FieldCol, ARow);
    }
}

void TQBEForm::sg1KeyPress(QObject *, QChar &Key)
{
    // While the flag is set, only digits, '.' and backspace reach the grid.
    if (m_numberFlag && !Key.isDigit() && Key != QLatin1Char('.') && Key != QChar(8))
        Key = QChar();
}

void TQBEForm::sg1KeyDown(QObject *, int &Key, int Shift)
{
    // Up and Down first remove empty rows. When any were removed or cleared, the key is swallowed
    // so the cursor does not move over shifted rows.
    if (Key == Qt::Key_Up || Key == Qt::Key_Down) {
        if (RemoveEmptyRows() > 0) {
            Key = 0;
            return;
        }
    }
    // Ctrl+Delete removes the current row, or clears it when RemoveRow returns false.
    if (Key == Qt::Key_Delete && (Shift & Qt::ControlModifier)) {
        Key = 0;
        const int row = sg1->Row();
        if (!sg1->RemoveRow(row))
            sg1->ClearRow(row);
        return;
    }
    // Down on the last row never leaves the grid; it appends a row only when NextInsertRow allows
    // one.
    if (Key == Qt::Key_Down && sg1->Row() == sg1->RowCount() - 1) {
        Key = 0;
        if (NextInsertRow() > 0)
            appendGridRow();
    }
}

void TQBEForm::sg1MouseDown(QObject *, int, int, int X, int Y)
{
    const plat::TGridCoord cell = sg1->MouseCoord(X, Y);
    // A click on a data row that has a field tidies away empty rows; clicks on headers or empty
    // rows do nothing.
    if (cell.Y >= sg1->FixedRows() && cell.X >= 0
        && !sg1->Cells(FieldCol, cell.Y).trimmed().isEmpty())
        RemoveEmptyRows();
}

void TQBEForm::sg1MouseWheelDown(QObject *, int, int, int, bool &Handled)
{
    // Wheel movement is swallowed only when empty rows were removed, for the same reason as with
    // Up and Down.
    if (RemoveEmptyRows() > 0)
        Handled = true;
}

void TQBEForm::sg1MouseWheelUp(QObject *, int, int, int, bool &Handled)
{
    if (RemoveEmptyRows() > 0)
        Handled = true;
}

void TQBEForm::sg1PickListClick(QObject *, int ACol, int ARow, int)
{
    if (ACol != FieldCol)
        return;
    const QString label = sg1->Cells(FieldCol, ARow);
    // Picking the same field again keeps the typed value. A different field clears the value and
    // sets the cell up for the new field.
    if (label == m_selectedLabel)
        return;
    m_selectedLabel = label;
    sg1->SetCells(ValueCol, ARow, QString());
    prepareGridValueCell(ARow);
    const TRecordInfo *info = m_infos.FindByLabel(label);
    m_numberFlag = info && FieldTypeClass(info->FieldType) == fcNumber;
}

void TQBEForm::sg1ValidateEdit(QObject *, int ACol, int ARow, bool &Allowed)
{
    if (ACol != ValueCol)
        return;
    const QString text = sg1->Cells(ACol, ARow);
    // In a number-only cell, text that is not a number is silently cleared and the edit is still
    // allowed.
    if (sg1->CellNumberOnly(ACol, ARow)) {
        if (!text.trimmed().isEmpty() && !QueryNumberText(text))
            sg1->SetCells(ACol, ARow, QString());
        return;
    }
    const QString mask = sg1->CellEditMask(ACol, ARow);
    // A cell without a mask, an empty cell, or a cell still showing the untouched mask is not
    // checked.
    if (mask.isEmpty() || text.isEmpty() || text == emptyMaskText(mask))
        return;
    const TQuerySettings s = QuerySettings();
    if (mask == s.DateEditMask) {
        // A date must convert to a real calendar day in the user's layout; otherwise message 6 is
        // shown and the edit refused.
        const QString ymd = QueryDateToYMD(text, s.DateStyle, s.DateSeparator);
        if (!QDate::fromString(ymd, QStringLiteral("yyyyMMdd")).isValid()) {
            showMessageLine(6);
            Allowed = false;
        }
    } else if (mask == s.YearMonthEditMask) {
        // A year-month must give at least six characters with a month from 01 to 12. Example:
        // "202413" has month 13 and is refused with message 7.
        const QString ym = TextToYearMonth(text, s.DateStyle, s.DateSeparator);
        const int month = ym.mid(4, 2).toInt();
        if (ym.size() < 6 || month < 1 || month > 12) {
            showMessageLine(7);
            Allowed = false;
        }
    }
}

void TQBEForm::sg1CalcCellColors(QObject *, int, int ARow, int, plat::TFont *Font,
                                 plat::TColor &Brush)
{
    if (ARow < sg1->FixedRows())
        return;
    // Data rows alternate between two brushes by row parity, always with black text.
    Brush = ARow % 2 == 1 ? plat::TColor(0x00ECFFFB) : plat::TColor(0x00E7F9CE);
    if (Font)
        Font->SetColor(plat::clBlack);
}

// --- the advanced and body pages ---------------------------------------------

TQBEForm::ValuePage TQBEForm::page(bool body) const
{
    // Gathers the controls of the body page or the advanced page, so that the same code serves
    // both.
    if (body)
        return { cboField2, CbOperator2, cboValue2, ckbValue2,
                 rgLogic2,  Memo2,       cdsTemp2,  &m_fieldNames2 };
    return { cboField, CbOperator, cboValue, ckbValue, rgLogic, Memo1, cdsTemp, &m_fieldNames };
}

void TQBEForm::PrepareValueEditor(bool body)
{
    const ValuePage p = page(body);
    // The value being typed lives in the temporary dataset's QBE field; without that field,
    // nothing is prepared.
    plat::TField *temp = p.temp->FindField(QStringLiteral("QBE"));
    if (!temp)
        return;
    // The field is written in edit mode. Its value is cleared so that the previous field's value
    // does not carry over.
    if (p.temp->State() == plat::dsBrowse)
        p.temp->Edit();
    temp->Clear();
    const int index = p.field->ItemIndex();
    plat::TField *field = targetField(p.fieldNames->value(index));
    const plat::TFieldType type = field ? field->DataType() : plat::ftString;
    // Number fields get the key filter for signed decimals, and other fields lose it.
    if (IsUnquotedType(type))
        p.value->OnKeyPress
            = plat::TKeyPressEvent(const_cast<TQBEForm *>(this), &TQBEForm::ForFloatKeyPress);
    else
        p.value->OnKeyPress.clear();

    // Date, year-month and year values are typed as the user's layout and
    // stored as the module's own date fields store them.
    const TQuerySettings s = QuerySettings();
    auto *window = qobject_cast<TfrmRadical *>(Owner());
    TdmRadical *dm = window ? window->DataModule : nullptr;
    const QString fieldName = field ? field->FieldName() : QString();
    // CREATE_DATE and MODI_DATE count as dates by name alone; other fields count by carrying the
    // data module's date mask.
    const bool isDate = field
        && (FindWholeWord(fieldName.toUpper(), QStringLiteral("CREATE_DATE,MODI_DATE"))
            || (!s.DateEditMask.isEmpty() && field->EditMask() == s.DateEditMask));
    const bool isYearMonth
        = field && !s.YearMonthEditMask.isEmpty() && field->EditMask() == s.YearMonthEditMask;
    QString yearMask;
    if (dm)
        dm->YearFieldEditMask(yearMask);
    const bool isYear = field && !yearMask.isEmpty() && field->EditMask() == yearMask;
    // Handlers and mask are cleared before new ones are set, so a previous field's handlers never
    // stay. When more than one test holds, date wins over year-month, and year-month over year.
    temp->OnGetText.clear();
    temp->OnSetText.clear();
    temp->OnValidate.clear();
    temp->SetEditMask(QString());
    if (dm && isDate) {
        temp->SetEditMask(s.DateEditMask);
        temp->OnGetText = plat::TFieldGetTextEvent(dm, &TdmRadical::DateFieldGetText);
        temp->OnSetText = plat::TFieldSetTextEvent(dm, &TdmRadical::DateFieldSetText);
        temp->OnValidate = plat::TFieldNotifyEvent(dm, &TdmRadical::DateFieldValidate);
    } else if (dm && isYearMonth) {
        temp->SetEditMask(s.YearMonthEditMask);
        temp->OnGetText = plat::TFieldGetTextEvent(dm, &TdmRadical::YMFieldGetText);
        temp->OnSetText = plat::TFieldSetTextEvent(dm, &TdmRadical::YMFieldSetText);
        temp->OnValidate = plat::TFieldNotifyEvent(dm, &TdmRadical::YMFieldValidate);
    } else if (dm && isYear) {
        temp->SetEditMask(yearMask);
        temp->OnGetText = plat::TFieldGetTextEvent(dm, &TdmRadical::YearFieldGetText);
        temp->OnSetText = plat::TFieldSetTextEvent(dm, &TdmRadical::YearFieldSetText);
    }

    // The editor the dataset names for the field, else a simple edit.
    p.value->SetVisible(true);
    p.check->SetVisible(false);
    p.value->SetMapList(false);
    p.value->SetItems({});
    p.value->SetStyle(plat::csDropDown);
    const plat::TControlType control
        = field && m_dataSet ? m_dataSet->ControlType(fieldName) : plat::TControlType();
    // For a custom editor, the first ';' section of the parameters names an owner combo box, whose
    // style, map list and items are copied.
    if (control.Type.compare(QStringLiteral("CustomEdit"), Qt::CaseInsensitive) == 0
        && !control.Parameters.isEmpty() && Owner()) {
        if (auto *combo = qobject_cast<plat::TComboBox *>(
                Owner()->FindComponent(control.Parameters.section(QLatin1Char(';'), 0, 0)))) {
            p.value->SetStyle(combo->Style());
            if (auto *ww = qobject_cast<plat::TwwDBCustomComboBox *>(combo))
                p.value->SetMapList(ww->MapList());
            p.value->SetItems(combo->Items());
        }
    } else if (control.Type.compare(QStringLiteral("CheckBox"), Qt::CaseInsensitive) == 0
               && !control.Parameters.isEmpty()) {
        // For a check box, the parameters give the checked value, then the unchecked value,
        // separated by ';'.
        p.check->SetValueChecked(control.Parameters.section(QLatin1Char(';'), 0, 0));
        p.check->SetValueUnchecked(control.Parameters.section(QLatin1Char(';'), 1, 1));
        p.value->SetVisible(false);
        p.check->SetVisible(true);
    }
    // Date-like fields get the exit handler that clears a value left as bare mask text.
    p.value->OnExit = isDate || isYearMonth || isYear
        ? plat::TNotifyEvent(const_cast<TQBEForm *>(this), &TQBEForm::DateFieldDBComboDlgExit)
        : plat::TNotifyEvent(const_cast<TQBEForm *>(this), &TQBEForm::cboValueExit);
}

void TQBEForm::cboFieldChange(QObject *)
{
    PrepareValueEditor(false);
}

void TQBEForm::cboField2Change(QObject *)
{
    PrepareValueEditor(true);
}

void TQBEForm::ForFloatKeyPress(QObject *Sender, QChar &Key)
{
    // Digits, backspace and '-' always pass. A '.' passes only when the box's text holds none yet,
    // so "1.5" refuses a second one.
    if (Key.isDigit() || Key == QChar(8) || Key == QLatin1Char('-'))
        return;
    if (Key == QLatin1Char('.')) {
        auto *box = qobject_cast<plat::TComboBox *>(Sender);
        if (!box || !box->Text().contains(QLatin1Char('.')))
            return;
    }
    Key = QChar();
}

void TQBEForm::DateFieldDBComboDlgExit(QObject *Sender)
{
    auto *box = qobject_cast<plat::TwwDBCustomComboBox *>(Sender);
    plat::TField *field = box ? box->Field() : nullptr;
    if (!field)
        return;
    // Removing the separators and blank placeholders shows whether anything was typed. Example:
    // "__/__/____" leaves nothing, so the field is cleared instead of keeping the mask text.
    QString digits = box->Text();
    for (const QChar c : { QLatin1Char('/'), QLatin1Char('-'), QLatin1Char('.'), QLatin1Char('_') })
        digits.remove(c);
    if (digits.trimmed().isEmpty())
        field->Clear();
}

// Leaving a value editor of any other kind needs no action; PrepareValueEditor still assigns this
// handler so OnExit always has one.
void TQBEForm::cboValueExit(QObject *) { }

void TQBEForm::addCondition(bool body)
{
    const ValuePage p = page(body);
    const int index = p.field->ItemIndex();
    TAdvancedInput input;
    // The item and its field name are read at the same index, which is -1 when nothing is selected
    // and then gives empty strings.
    input.Item = p.field->Items().value(index);
    input.FieldName = p.fieldNames->value(index);
    if (plat::TField *field = targetField(input.FieldName))
        input.FieldType = field->DataType();
    input.OperatorIndex = p.op->ItemIndex();
    plat::TField *temp = p.temp->FindField(QStringLiteral("QBE"));
    // The value is taken in the stored form that the temporary field holds, not as the editor
    // shows it.
    input.Value = temp ? temp->AsString() : QString();
    // The caption of the chosen logic item; AddAdvancedCondition counts anything but OR as AND.
    input.Logic = p.logic->Items().value(p.logic->ItemIndex());
    const TAdvancedResult result
        = AddAdvancedCondition(p.memo->Text(), input, m_tableName, m_selectList, QuerySettings());
    switch (result.Refusal) {
    case TAddRefusal::None:
        p.memo->SetText(result.Text);
        break;
    case TAddRefusal::EmptyValue:
        showMessageLine(0);
        if (p.value->Visible())
            p.value->SetFocus();
        break;
    case TAddRefusal::NotANumber:
        showMessageLine(12);
        break;
    case TAddRefusal::DialectUnsupported:
        showMessageLine(13);
        break;
    case TAddRefusal::NoField:
    case TAddRefusal::NoOperator:
        break;
    }
}

void TQBEForm::BbAssignClick(QObject *)
{
    addCondition(false);
}

void TQBEForm::BbAssign2Click(QObject *)
{
    addCondition(true);
}

void TQBEForm::BBClearClick(QObject *)
{
    Memo1->SetText(QString());
    // With the text cleared there is nothing to join a new condition to, so the logic choice is
    // disabled until text comes back.
    rgLogic->SetEnabled(false);
}

void TQBEForm::BBClear2Click(QObject *)
{
    Memo2->SetText(QString());
    rgLogic2->SetEnabled(false);
}

void TQBEForm::Memo1Change(QObject *)
{
    // The logic choice is enabled only while the memo holds text.
    rgLogic->SetEnabled(!Memo1->Lines().isEmpty() && !Memo1->Text().isEmpty());
}

void TQBEForm::Memo2Change(QObject *)
{
    rgLogic2->SetEnabled(!Memo2->Lines().isEmpty() && !Memo2->Text().isEmpty());
}

void TQBEForm::chkBodyClick(QObject *)
{
    // Checking the box shows and opens the body page; unchecking hides it and returns to the
    // advanced page.
    TabSheet3->SetTabVisible(chkBody->Checked());
    ExtPageControl1->SetActivePage(chkBody->Checked() ? TabSheet3 : TabSheet2);
    updateDefaultButton();
}

void TQBEForm::ListBox1DblClick(QObject *)
{
    const QStringList items = ListBox1->Items();
    for (int i = 0; i < items.size(); ++i) {
        // Selected fields are added to the sort list once each; items already present are skipped.
        if (ListBox1->Selected(i) && !ListBox2->Items().contains(items.at(i)))
            ListBox2->AddItem(items.at(i));
    }
}

void TQBEForm::ListBox2DblClick(QObject *)
{
    const int index = ListBox2->ItemIndex();
    if (index >= 0)
        ListBox2->DeleteItem(index);
}

void TQBEForm::MoveSortItem(int from, int to)
{
    const int count = ListBox2->Count();
    if (from < 0 || from >= count)
        return;
    // A target outside the list means the end. Example: with 4 items, from 1 and to -1, the item
    // moves to index 3.
    if (to < 0 || to >= count)
        to = count - 1;
    if (to == from)
        return;
    QStringList items = ListBox2->Items();
    // Check marks are moved together with their items, because SetItems rebuilds the list.
    QList<bool> checks;
    for (int i = 0; i < count; ++i)
        checks << ListBox2->Checked(i);
    items.move(from, to);
    checks.move(from, to);
    ListBox2->SetItems(items);
    for (int i = 0; i < count; ++i)
        ListBox2->SetChecked(i, checks.at(i));
    ListBox2->SetItemIndex(to);
}

void TQBEForm::ListBox1MouseMove(QObject *Sender, int X, int Y)
{
    auto *list = qobject_cast<plat::TListBox *>(Sender);
    auto *view = list ? qobject_cast<QListWidget *>(list->widget()) : nullptr;
    if (!view)
        return;
    const QPoint at(X, Y);
    const QListWidgetItem *item = view->itemAt(at);
    const QString text
        = item ? item->text().replace(QLatin1Char('\t'), QLatin1Char(' ')) : QString();
    const QFontMetrics metrics(view->font());
    // A hint appears only for an item too wide for the viewport, measured with its TAB shown as a
    // blank; otherwise any hint is hidden.
    if (!item || metrics.horizontalAdvance(text) + 4 <= view->viewport()->width()) {
        if (m_hint)
            m_hint->hide();
        return;
    }
    // One tooltip label is created on first need and reused; the window deletes it.
    if (!m_hint) {
        m_hint = new QLabel(nullptr, Qt::ToolTip);
        m_hint->setAutoFillBackground(true);
        QPalette palette = m_hint->palette();
        palette.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xDD));
        m_hint->setPalette(palette);
    }
    m_hint->setFont(view->font());
    m_hint->setText(text);
    m_hint->adjustSize();
    QPoint place = view->viewport()->mapToGlobal(view->visualItemRect(item).topLeft());
    // Under code page 437 the hint is raised by 4 px.
    if (GetUICodePage() == QLatin1String("437"))
        place.ry() -= 4;
    // The hint is kept on the screen's available area, and its top-left never goes past the area's
    // left or top edge.
    if (const QScreen *screen = QGuiApplication::screenAt(place)) {
        const QRect desk = screen->availableGeometry();
        place.setX(std::clamp(place.x(), desk.left(),
                              std::max(desk.left(), desk.right() - m_hint->width())));
        place.setY(std::clamp(place.y(), desk.top(),
                              std::max(desk.top(), desk.bottom() - m_hint->height())));
    }
    m_hint->move(place);
    m_hint->show();
}

void TQBEForm::TabSheet2MouseMove(QObject *)
{
    if (m_hint)
        m_hint->hide();
}

bool TQBEForm::watchedEvent(QObject *watched, QEvent *event)
{
    auto *box = qobject_cast<QComboBox *>(cbTopRow->widget());
    // Only single printable characters and backspace go to cbTopRowKeyPress. A key it clears is
    // swallowed by returning true.
    if (box && watched == box->lineEdit() && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent *>(event)->text();
        if (text.size() != 1 || (!text.at(0).isPrint() && text.at(0) != QChar(8)))
            return false;
        QChar key = text.at(0);
        cbTopRowKeyPress(cbTopRow, key);
        return key.isNull();
    }
    if (watched == TabSheet2->widget() && event->type() == QEvent::MouseMove) {
        TabSheet2MouseMove(TabSheet2);
        return false;
    }
    for (plat::TListBox *list : { ListBox1, static_cast<plat::TListBox *>(ListBox2) }) {
        auto *view = qobject_cast<QListWidget *>(list->widget());
        if (!view || watched != view->viewport())
            continue;
        // Non-mouse events on the viewports pass through untouched.
        auto *mouse = dynamic_cast<QMouseEvent *>(event);
        if (!mouse)
            return false;
        const QPoint at = mouse->position().toPoint();
        if (event->type() == QEvent::MouseMove)
            ListBox1MouseMove(list, at.x(), at.y());
        // ListBox1 only shows hints; dragging applies to ListBox2 alone.
        if (list != ListBox2)
            return false;
        // Chosen sort fields are reordered by dragging; a drop below the
        // last item moves to the end.
        if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
            const QListWidgetItem *item = view->itemAt(at);
            m_dragFrom = item ? view->row(item) : -1;
            m_dragMoved = false;
        } else if (event->type() == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton)) {
            m_dragMoved = m_dragFrom >= 0;
        } else if (event->type() == QEvent::MouseButtonRelease && m_dragFrom >= 0) {
            const int from = std::exchange(m_dragFrom, -1);
            // A press and release without movement in between moves nothing; a drop outside any
            // item moves the item to the end.
            if (std::exchange(m_dragMoved, false)) {
                const QListWidgetItem *item = view->itemAt(at);
                MoveSortItem(from, item ? view->row(item) : -1);
                return true;
            }
        }
        return false;
    }
    return false;
}

// --- the scheme panel ----------------------------------------------------------

void TQBEForm::btnInsertClick(QObject *)
{
    // A grid cell that refuses its text keeps the focus: nothing is saved then.
    lstCondition->SetFocus();
    // The grid keeps the focus only when a cell refused its text, and then nothing is saved.
    if (ActiveControl() == sg1)
        return;
    plat::OleVariant answer;
    {
        // The name dialog is deleted when this block ends, but its answer has already been kept.
        std::unique_ptr<TfrmDocuCondition> dialog(plat::Create<TfrmDocuCondition>(this));
        dialog->Brokers = SchemeBrokers();
        m_nameDialog = dialog.get();
        answer = dialog->Execute();
    }
    const QList<plat::OleVariant> result = answer.toList();
    // The answer is expected to hold the name and the replace flag; anything shorter, or an empty
    // name, saves nothing.
    if (result.size() < 2 || result.at(0).toString().isEmpty())
        return;
    if (!SaveScheme(result.at(0).toString(), result.at(1).toBool())) {
        showMessageLine(1);
        return;
    }
    // After a successful save, the list is reloaded and the owner's callback, when set, is told.
    LoadSchemeList();
    if (SchemesChanged)
        SchemesChanged();
}

void TQBEForm::btnOpenClick(QObject *)
{
    const plat::TListItem *item = lstCondition->Selected();
    // findScheme leaves the scheme dataset on the chosen record, so the fields read below belong
    // to it.
    if (!item || !findScheme(item->Caption()))
        return;
    plat::TClientDataSet *schemes = SchemeDataSet();
    if (!ApplyScheme(schemes->FieldByName(QStringLiteral("ActivePage"))->AsInteger(),
                     schemes->FieldByName(QStringLiteral("VCONDITION"))->AsString()))
        showMessageLine(4);
}

void TQBEForm::btnDeleteClick(QObject *)
{
    const plat::TListItem *item = lstCondition->Selected();
    if (!item)
        return;
    const QString name = item->Caption();
    if (ConvMessageDlg(MessageLine(5) + name, plat::mtConfirmation, { plat::mbYes, plat::mbNo })
        != plat::mrYes)
        return;
    const QString answer
        = callSchemeServer(QStringLiteral("DeleteConTable"), { schemeKeys(name) }).toString();
    // Any text the server answers is raised as an error, and the list is then not reloaded.
    if (!answer.isEmpty())
        throw plat::Exception(answer);
    LoadSchemeList();
    if (SchemesChanged)
        SchemesChanged();
}

void TQBEForm::lstConditionKeyDown(QObject *, int &, int) { }

void TQBEForm::lstConditionEdited(QObject *, plat::TListItem *Item, QString &S)
{
    if (!Item)
        return;
    const QString old = Item->Caption();
    // Each refusal shows its message and puts the old caption back into S, so the list view keeps
    // it.
    const auto refuse = [&](int line) {
        showMessageLine(line);
        S = old;
    };
    if (S.trimmed().isEmpty())
        return refuse(8);
    if (S.size() > MaxSchemeName)
        return refuse(9);
    for (int i = 0; i < lstCondition->Items()->Count(); ++i) {
        const plat::TListItem *other = lstCondition->Item(i);
        if (other != Item && other->Caption() == S)
            return refuse(10);
    }
    if (S == old)
        return;
    // The server renames by the old and new keys. A non-empty answer restores the old caption and
    // is raised as an error.
    const QString answer
        = callSchemeServer(QStringLiteral("ChangeConName"), { schemeKeys(old), schemeKeys(S) })
              .toString();
    if (!answer.isEmpty()) {
        refuse(11);
        throw plat::Exception(answer);
    }
    // The loaded record is renamed as well, so that findScheme finds the new name without
    // reloading the list.
    if (findScheme(old)) {
        plat::TClientDataSet *schemes = SchemeDataSet();
        schemes->Edit();
        schemes->FieldByName(QStringLiteral("NCONDITION"))
            ->SetAsString(KvConverter->DataToDBText(plat::OleVariant(S)).toString());
        schemes->Post();
    }
    if (SchemeRenamed)
        SchemeRenamed(old, S);
    // The list view takes the new caption after this handler.
    QTimer::singleShot(0, this, [this] { fitSchemeColumns(); });
}

void TQBEForm::setViewStyle(int style)
{
    // The menu item whose position equals the style value is checked and the others are cleared.
    lstCondition->SetViewStyle(plat::TViewStyle(style));
    plat::TMenuItem *items[] = { miViewIcon, miViewSmallIcon, miViewList, miViewReport };
    for (int i = 0; i < 4; ++i)
        items[i]->SetChecked(i == style);
}

void TQBEForm::ViewIconExecute(QObject *)
{
    setViewStyle(plat::vsIcon);
}

void TQBEForm::ViewSmallIconExecute(QObject *)
{
    setViewStyle(plat::vsSmallIcon);
}

void TQBEForm::ViewListExecute(QObject *)
{
    setViewStyle(plat::vsList);
}

void TQBEForm::ViewReportExecute(QObject *)
{
    setViewStyle(plat::vsReport);
}

void TQBEForm::ToolButton1Click(QObject *)
{
    static const char *const names[] = { "ViewIcon", "ViewSmallIcon", "ViewList", "ViewReport" };
    // Each click moves on to the next of the four styles and calls its published Execute handler
    // by name. Example: Tag 3 becomes 0, which calls ViewIconExecute.
    const int tag = (ToolButton1->Tag() + 1) % 4;
    ToolButton1->SetTag(tag);
    const QString handler = QLatin1String(names[tag]) + QStringLiteral("Execute");
    plat::TNotifyEvent event(plat::publishedMethod(this, handler));
    event(ToolButton1);
}

void TQBEForm::cbTopRowKeyPress(QObject *, QChar &Key)
{
    // Only digits and backspace reach the row-limit text; any other key is cleared.
    if (!Key.isDigit() && Key != QChar(8))
        Key = QChar();
}

} // namespace zami
