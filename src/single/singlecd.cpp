/*
 * Data module of the single-table windows. On top of the base data module it adds auto-numbering
 * of the last key field, starting values for new records, a kept-value list refreshed after each
 * saved insert, a report of refused saves, a check-box selection column, sorting by a clicked
 * column and record colours. It also offers helpers for fetching, digits, display texts, currency
 * formats and detail permission. It reaches its window only through the TSingleDataOwner its owner
 * may implement, and it also works without one. KeptValues is a "NAME=value" list shared by
 * InitNewRecord, ApplyDataSet and ClearKeptValues.
 */
#include "single/singlecd.h"

#include "browse/numberformats.h"
#include "kernel/alertlog.h"
#include "kernel/datasetutils.h"
#include "kernel/libstrs.h"
#include "kernel/release.h"
#include "language/languagecontroller.h"
#include "platform/data/wwclientdataset.h"
#include "platform/data/wwdatasource.h"
#include "platform/widgets/wwdbcombo.h"
#include "platform/widgets/wwdbgrid.h"
#include "root/brokers.h"

#include <QScopeGuard>

using plat::OleVariant;

namespace zami {

namespace {

const QString MultiSelectedName = QStringLiteral("MultiSelected");
const QString FailedSaveDefault = QStringLiteral("保存失败");
const QString ChangedByDefault = QStringLiteral("资料已于%2被%1修改。");

QStringList commaItems(const QString &list)
{
    QStringList items;
    // " A, ,B," gives A and B: blank and empty items are dropped and the rest are trimmed.
    for (const QString &item : list.split(u',', Qt::SkipEmptyParts)) {
        if (!item.trimmed().isEmpty())
            items << item.trimmed();
    }
    return items;
}

// Fields no index can order by.
bool isSortable(const plat::TField *field)
{
    switch (field->DataType()) {
    case plat::ftDataSet:
    case plat::ftBlob:
    case plat::ftMemo:
    case plat::ftBytes:
    case plat::ftUnknown:
        return false;
    default:
        break;
    }
    // Calculated and lookup fields are refused too, whatever their type.
    return field->FieldKind() != plat::fkCalculated && field->FieldKind() != plat::fkLookup;
}

// The "NAME=value" line of a kept-value list; -1 when none.
qsizetype keptIndex(const QStringList &lines, const QString &name)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype eq = lines[i].indexOf(u'=');
        // A line without "=" counts wholly as a name; the match ignores case and the first
        // matching line wins.
        const QString key = eq < 0 ? lines[i] : lines[i].left(eq);
        if (key.trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString keptName(const QString &line)
{
    const qsizetype eq = line.indexOf(u'=');
    return (eq < 0 ? line : line.left(eq)).trimmed();
}

QString keptValue(const QString &line)
{
    const qsizetype eq = line.indexOf(u'=');
    // The value is not trimmed, so "DEPT= " gives one blank.
    return eq < 0 ? QString() : line.mid(eq + 1);
}

} // namespace

TRecordChanger RecordChangerOf(const plat::EReconcileError &error)
{
    // Both values are trimmed, and either may be empty.
    return { error.CurrentValue(QStringLiteral("MODIFIER")).toString().trimmed(),
             error.CurrentValue(QStringLiteral("MODI_DATE")).toString().trimmed() };
}

TdmSingle::TdmSingle(plat::TComponent *owner)
    : TdmBase(owner)
{ }

TdmSingle::~TdmSingle()
{
    // DataModuleDestroy guards itself with m_destroyed, so its clean-up runs once however often it
    // is called.
    DataModuleDestroy(this);
}

void TdmSingle::AfterConstruction()
{
    TdmBase::AfterConstruction();
    // The handler's arguments are no published signature, so it is bound here.
    cdsMain->OnReconcileError
        = [this](plat::TClientDataSet *dataSet, const plat::EReconcileError &error,
                 plat::TUpdateKind kind, plat::TReconcileAction &action) {
              cdsMainReconcileError(dataSet, error, kind, action);
          };
}

TSingleDataOwner *TdmSingle::SingleOwner() const
{
    return dynamic_cast<TSingleDataOwner *>(Owner());
}

void TdmSingle::DataModuleCreate(QObject *sender)
{
    TdmBase::DataModuleCreate(sender);
    KeptValues.clear();
}

void TdmSingle::DataModuleDestroy(QObject *sender)
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    TdmBase::DataModuleDestroy(sender);
    KeptValues.clear();
    SortField = nullptr;
    MultiSelectField = nullptr;
}

// ---- keys and numbering ---------------------------------------------------------

void TdmSingle::SetAutoNumbering(bool On)
{
    // Returning on an unchanged value keeps the chosen field. Switching on picks the last key
    // field, so "CO,NO" numbers NO, which then stops being required so a new record can post
    // without it.
    if (On == AutoNumbering)
        return;
    AutoNumbering = On;
    AutoNumberField.clear();
    const QStringList keys = commaItems(KeyFields);
    if (On && !keys.isEmpty()) {
        AutoNumberField = keys.last();
        if (plat::TField *field = cdsMain->FindField(AutoNumberField))
            field->SetRequired(false);
    }
}

void TdmSingle::SetKeyFields(const QString &keys)
{
    TdmBase::SetKeyFields(keys);
    const QStringList items = commaItems(KeyFields);
    KeyFieldCount = int(items.size());
    // When numbering was turned on before the keys were set, its field is picked here instead.
    if (AutoNumbering && AutoNumberField.isEmpty() && !items.isEmpty()) {
        AutoNumberField = items.last();
        if (plat::TField *field = cdsMain->FindField(AutoNumberField))
            field->SetRequired(false);
    }
}

void TdmSingle::GetAutoNumberField(QString &Name)
{
    Name = AutoNumberField;
}

// ---- new records ------------------------------------------------------------------

void TdmSingle::ApplyPresetValues()
{
    if (!PresetValues.isArray() || PresetValues.dimCount() != 2)
        return;
    const int nameRow = PresetValues.lowBound(1);
    // Row lowBound(1) holds field names and the row after it their values, one column per field;
    // fewer than two rows applies nothing.
    if (PresetValues.highBound(1) < nameRow + 1)
        return;
    // A record being changed keeps its key: the window never lets an edit change it.
    const QStringList kept = cdsMain->State() == plat::dsEdit
        ? KeyFields.split(u',', Qt::SkipEmptyParts)
        : QStringList();
    for (int column = PresetValues.lowBound(2); column <= PresetValues.highBound(2); ++column) {
        const QString name = PresetValues.element(nameRow, column).toString().trimmed();
        // Blank or unknown names are skipped.
        plat::TField *field = name.isEmpty() ? nullptr : cdsMain->FindField(name);
        if (field && !kept.contains(field->FieldName(), Qt::CaseInsensitive))
            field->SetValue(PresetValues.element(nameRow + 1, column));
    }
}

void TdmSingle::InitNewRecord(plat::TDataSet *dataSet)
{
    TdmBase::InitNewRecord(dataSet);
    // The flag is set directly, not through SetAutoNumbering, so AutoNumberField stays as it was.
    AutoNumbering = false;
    // Order matters: kept values come first, presets overwrite them, then owner default texts and
    // user-field defaults overwrite both.
    for (const QString &line : std::as_const(KeptValues)) {
        plat::TField *field = cdsMain->FindField(keptName(line));
        if (!field)
            continue;
        try {
            SetFieldText(field, keptValue(line).trimmed(), true);
        } catch (const std::exception &) {
            // A value the field no longer takes is simply not carried over.
        }
    }
    ApplyPresetValues();
    if (isRelease7())
        return;
    if (TSingleDataOwner *owner = SingleOwner())
        owner->OwnerApplyDefaultTexts(cdsMain);
    ApplyUserFieldDefaults(cdsMain);
}

void TdmSingle::ApplyUserFieldDefaults(plat::TDataSet *) { }

void TdmSingle::ClearKeptValues()
{
    // "DEPT=A01" becomes "DEPT= ": the names stay, so the next saved insert refills them, and
    // InitNewRecord trims the blank to an empty text.
    for (QString &line : KeptValues)
        line = keptName(line) + QStringLiteral("= ");
}

void TdmSingle::BeforeInsertApply() { }

// ---- saving -----------------------------------------------------------------------

bool TdmSingle::ApplyDataSet(plat::TClientDataSet *dataSet)
{
    const bool applied = TdmBase::ApplyDataSet(dataSet);
    const TBaseDataOwner *baseOwner = DataOwner();
    // Owner edit state 2 counts as an insert, and only then are the kept values refreshed.
    const bool inserting = baseOwner && baseOwner->OwnerEditState() == 2;
    if (applied && inserting) {
        // The names are copied first because entries are removed during the loop, and each one is
        // then found again by name.
        const QStringList names = [this] {
            QStringList list;
            for (const QString &line : std::as_const(KeptValues))
                list << keptName(line);
            return list;
        }();
        for (const QString &name : names) {
            plat::TField *field = cdsMain->FindField(name);
            if (!field)
                continue;
            const qsizetype at = keptIndex(KeptValues, name);
            if (at < 0)
                continue;
            try {
                // A null field drops its entry, and so does a field whose text cannot be read.
                if (field->IsNull()) {
                    KeptValues.removeAt(at);
                    continue;
                }
                // The blank keeps an empty text's entry.
                KeptValues[at] = name + u'=' + field->Text() + u' ';
            } catch (const std::exception &) {
                KeptValues.removeAt(at);
            }
        }
    }
    TSingleDataOwner *owner = SingleOwner();
    if (!isRelease7() && owner && owner->OwnerColorManaged() && cdsMainColor
        && cdsMainColor->Active()) {
        // An insert reopens the colour data for the new key alone; an edit reopens it with the
        // window's current condition and order.
        if (inserting)
            owner->OwnerOpenColorDataForKey();
        else
            owner->OwnerOpenColorData(owner->OwnerCurrentWhere(), owner->OwnerCurrentOrder());
        RefreshRecordColor();
    }
    return applied;
}

void TdmSingle::cdsMainReconcileError(plat::TClientDataSet *, const plat::EReconcileError &error,
                                      plat::TUpdateKind, plat::TReconcileAction &)
{
    TSingleDataOwner *owner = SingleOwner();
    // The server's message, converted for the interface when there is an owner.
    QString text = owner ? owner->OwnerConvertUIText(error.message()) : error.message();
    const TRecordChanger changer = RecordChangerOf(error);
    if (!changer.Modifier.isEmpty() || !changer.ModifyDate.isEmpty()) {
        const QString pattern
            = GetLangMsg(dtClient, QStringLiteral("TdmSingle"), QStringLiteral("sChangedBy"),
                         owner ? owner->OwnerConvertUIText(ChangedByDefault) : ChangedByDefault);
        // %1 takes the modifier and %2 the date, so the pattern may name them in either order.
        text += QStringLiteral("\r\n") + QString(pattern).arg(changer.Modifier, changer.ModifyDate);
    }
    // The reconcile action is left untouched: the handler only reports.
    const plat::TMsgDlgButtons ok { plat::mbOK };
    if (owner)
        owner->OwnerMessageDlg(text, plat::mtError, ok);
    else
        plat::MessageDlg(text, plat::mtError, ok);
    try {
        const QString logName = Brokers ? Brokers->ProgramID : QString();
        const QString failed = GetLangMsg(dtClient, QStringLiteral("TdmSingle"),
                                          QStringLiteral("sFailedSave"), FailedSaveDefault);
        // Two log lines at level D record the context and the previous error, under the program's
        // ID or under an empty name.
        WriteAlertLog(logName,
                      QStringLiteral("Single") + failed + QStringLiteral("Context :")
                          + error.Context(),
                      QStringLiteral("D"));
        WriteAlertLog(logName,
                      QStringLiteral("Single") + failed + QStringLiteral("PreviousError :")
                          + QString::number(error.PreviousError()),
                      QStringLiteral("D"));
    } catch (...) {
        // The user has seen the refusal; a log that cannot be written changes nothing.
    }
}

// ---- selection column ---------------------------------------------------------------

void TdmSingle::cdsMainBeforeOpen(plat::TDataSet *dataSet)
{
    TdmBase::cdsMainBeforeOpen(dataSet);
    TSingleDataOwner *owner = SingleOwner();
    // Fields of a dataset with persistent ones are those alone: on a dataset
    // whose fields come from the packet the column would be the only one.
    const bool persistent = std::any_of(cdsMain->Fields().cbegin(), cdsMain->Fields().cend(),
                                        [](const plat::TField *f) { return f->IsDataField(); });
    if (persistent && !cdsMain->FindField(MultiSelectedName)) {
        // The column is a one-character, read-only internal calculated field at index 0, shown as
        // a check box that stores Y or N.
        plat::TField *field = plat::TField::create(plat::ftString, this);
        field->SetFieldName(MultiSelectedName);
        field->SetSize(1);
        field->SetFieldKind(plat::fkInternalCalc);
        field->SetReadOnly(true);
        field->SetVisible(ShowMultiSelect);
        const QString codePage = owner ? owner->OwnerUICodePage() : QString();
        // Code pages 950 and 936 get the Chinese label, and any other gets the English one.
        field->SetDisplayLabel(codePage == QLatin1String("950") || codePage == QLatin1String("936")
                                   ? QStringLiteral("选定")
                                   : QStringLiteral("Selected"));
        field->OnGetText = [this](plat::TField *sender, QString &text, bool displayText) {
            multiSelectedText(sender, text, displayText);
        };
        field->SetDataSet(cdsMain);
        field->SetIndex(0);
        cdsMain->SetControlType(MultiSelectedName, QStringLiteral("CheckBox"),
                                QStringLiteral("Y;N"));
    }
    // This is null when the column was not created and the data has no field of that name, so
    // SetMultiSelectVisible then only stores the flag.
    MultiSelectField = cdsMain->FindField(MultiSelectedName);
    // LayoutChanged makes the grid take up the new column.
    if (plat::TwwDBGrid *grid = owner ? owner->OwnerBrowseGrid() : nullptr)
        grid->LayoutChanged();
}

void TdmSingle::multiSelectedText(plat::TField *, QString &text, bool)
{
    TSingleDataOwner *owner = SingleOwner();
    const plat::TwwDBGrid *grid = owner ? owner->OwnerBrowseGrid() : nullptr;
    // Every record's text follows the grid's IsSelected, and without an owner or a grid it is "N".
    text = grid && grid->IsSelected() ? QStringLiteral("Y") : QStringLiteral("N");
}

void TdmSingle::SetMultiSelectVisible(bool Visible)
{
    ShowMultiSelect = Visible;
    if (MultiSelectField)
        MultiSelectField->SetVisible(Visible);
}

// ---- sorting ------------------------------------------------------------------------

bool TdmSingle::IsSortedAscending(plat::TDataSet *DataSet) const
{
    if (!DataSet)
        return false;
    // Ordering by IndexFieldNames counts as ascending and no index at all does not. A named index
    // is ascending unless its definition says descending, and a name with no definition counts as
    // ascending.
    if (!DataSet->IndexFieldNames().isEmpty())
        return true;
    if (DataSet->IndexName().isEmpty())
        return false;
    for (const plat::TIndexDef &def : DataSet->IndexDefList()) {
        if (def.Name.compare(DataSet->IndexName(), Qt::CaseInsensitive) == 0)
            return (def.Options & plat::ixDescending) == 0;
    }
    return true;
}

void TdmSingle::SortByField(const QString &FieldName)
{
    TSingleDataOwner *owner = SingleOwner();
    if (!owner || !owner->OwnerTitleSortEnabled() || !cdsMain->Active())
        return;
    const int recordCount = cdsMain->RecordCount();
    plat::TField *field = FieldName.isEmpty() ? nullptr : cdsMain->FieldByName(FieldName);
    // An empty or unknown name clears the sort and goes back to DefaultIndexFields, and does
    // nothing when no sort was set.
    if (!field) {
        if (!SortField)
            return;
        SortField = nullptr;
        cdsMain->SetIndexName(QString());
        cdsMain->SetIndexFieldNames(DefaultIndexFields);
    } else {
        if (!isSortable(field))
            return;
        const TBaseDataOwner *baseOwner = DataOwner();
        // Sorting waits while the dataset or the window is editing.
        if (cdsMain->State() != plat::dsBrowse || (baseOwner && baseOwner->OwnerEditState() != 0))
            return;
        // Repeated clicks on one column cycle: first ascending by field name, then a descending
        // index named after the field, then ascending again.
        if (field != SortField) {
            SortField = field;
            cdsMain->SetIndexFieldNames(field->FieldName());
        } else if (IsSortedAscending(cdsMain)) {
            QList<plat::TIndexDef> defs = cdsMain->IndexDefList();
            const QString name = field->FieldName();
            auto def = std::find_if(defs.begin(), defs.end(), [&](const plat::TIndexDef &d) {
                return d.Name.compare(name, Qt::CaseInsensitive) == 0;
            });
            if (def == defs.end()) {
                defs.append({ name, name, name, QString(), plat::ixDescending });
            } else {
                def->Fields = name;
                def->Options |= plat::ixDescending;
            }
            cdsMain->SetIndexFieldNames(QString());
            cdsMain->SetIndexDefs(defs);
            cdsMain->SetIndexName(name);
        } else {
            cdsMain->SetIndexFieldNames(field->FieldName());
        }
    }
    // The cursor is stepped only when the record count differs from before the re-sort, and the
    // scope guard re-enables the controls even when Next or Prior throws.
    if (cdsMain->RecordCount() == recordCount)
        return;
    try {
        cdsMain->DisableControls();
        const auto enable = qScopeGuard([this] { cdsMain->EnableControls(); });
        cdsMain->Next();
        cdsMain->Prior();
    } catch (const std::exception &e) {
        WriteAlertLog(Brokers ? Brokers->ProgramID : QString(),
                      QStringLiteral("Single-763:") + QString::fromLocal8Bit(e.what()),
                      QStringLiteral("D"));
    }
}

// ---- scrolling and colours ------------------------------------------------------------

void TdmSingle::cdsMainAfterScroll(plat::TDataSet *dataSet)
{
    const TSingleDataOwner *owner = SingleOwner();
    // With an owner whose parameter text is not empty, the colour is not refreshed here.
    if (!owner || owner->OwnerParamText().isEmpty())
        RefreshRecordColor();
    TdmBase::cdsMainAfterScroll(dataSet);
}

void TdmSingle::RefreshRecordColor()
{
    TSingleDataOwner *owner = SingleOwner();
    if (isRelease7() || !owner || !owner->OwnerColorManaged())
        return;
    try {
        if (!cdsMainColor || !cdsMainColor->Active())
            return;
        // At most one packet is fetched per call when the colour data has fewer records than the
        // main dataset.
        if (cdsMainColor->RecordCount() < cdsMain->RecordCount() && !cdsMainColor->AllFetched())
            cdsMainColor->GetNextPacket();
        // The colours go back to normal first, so a record without a colour entry shows none.
        owner->OwnerRestoreControlColors();
        const QStringList keys = commaItems(KeyFields);
        if (keys.isEmpty())
            return;
        // Locate compares values, not a condition text: a quote in a key
        // stays as it is (doubled it would never match).
        QList<OleVariant> values;
        for (const QString &key : keys)
            values << cdsMain->FieldByName(key)->Value();
        // Keys "CO,NO" give Locate("CO;NO", [CO value, NO value]), while a single key passes its
        // bare value.
        const OleVariant located
            = values.size() == 1 ? values.first() : OleVariant::fromList(values);
        if (cdsMainColor->Locate(keys.join(u';'), located))
            owner->OwnerPaintControls();
    } catch (...) {
        // Colours are decoration: a failure leaves the controls as they are.
    }
}

// ---- fetching, numbers and display values ---------------------------------------------

void TdmSingle::FetchAll(plat::TDataSet *DataSet)
{
    if (!DataSet || !DataSet->Active())
        return;
    // The loop stops when all is fetched or a packet brings no records, so an empty packet ends
    // it.
    if (auto *clientDataSet = qobject_cast<plat::TClientDataSet *>(DataSet)) {
        while (!clientDataSet->AllFetched() && clientDataSet->GetNextPacket() > 0) { }
    }
    // Any active dataset, client or not, ends on its first record.
    DataSet->First();
}

int TdmSingle::GetQuantityDigitsFor(const QString &FieldName, int Default)
{
    // Lines are tried in the order of their numeric Name from 0 to 10, so a field listed under "0"
    // and under "2" gets line "0"; names that are not numbers or are above 10 never match.
    for (int decimals = 0; decimals <= 10; ++decimals) {
        for (const TQuantityDigitLine &line : std::as_const(QuantityDigitMap)) {
            bool ok = false;
            if (line.Name.trimmed().toInt(&ok) != decimals || !ok)
                continue;
            // When Digits is unset, the line's own decimal count is answered.
            if (WholeWordPos(FieldName, line.Fields) > 0)
                return line.Digits.value_or(decimals);
        }
    }
    return Default;
}

void TdmSingle::MapDisplayValue(plat::TDataSet *DataSet, plat::TComponent *Window, QString &Text,
                                const QString &DisplayText, const QString &FieldName)
{
    Text = DisplayText;
    if (!DataSet || !Window)
        return;
    const plat::TControlType type = DataSet->ControlType(FieldName);
    // Only a CustomEdit control type is mapped; its parameters name the combo box on Window, which
    // must be exactly a TwwDBComboBox and not a subclass.
    if (type.Type.compare(QStringLiteral("CustomEdit"), Qt::CaseInsensitive) != 0)
        return;
    QObject *component = Window->FindComponent(type.Parameters.trimmed());
    if (!component || component->metaObject() != &plat::TwwDBComboBox::staticMetaObject)
        return;
    for (const QString &item : static_cast<plat::TwwDBComboBox *>(component)->Items()) {
        // The match is on a substring: display "Cash" finds "01\tCash" and yields "01". The first
        // matching item wins, and an empty display text matches the first item.
        if (item.contains(DisplayText)) {
            Text = item.section(u'\t', 0, 0);
            return;
        }
    }
}

void TdmSingle::ApplySystemCurrencyFormats()
{
    QString localCurrency;
    if (Brokers)
        Brokers->GetSystemValue(QStringLiteral("SYS003"), localCurrency);
    // Each currency digit type from cdtPrice to cdtCostsAmount is looked up as "SYS003||" plus its
    // name. Only the first matching line counts, and a blank field list formats nothing.
    for (int type = cdtPrice; type <= cdtCostsAmount; ++type) {
        const QString key
            = QStringLiteral("SYS003||") + CurrencyDigitTypeName(TCurrencyDigitType(type));
        for (const QString &line : std::as_const(CurrencyFieldMap)) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq < 0 || line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0)
                continue;
            const QString fields = line.mid(eq + 1);
            if (!fields.trimmed().isEmpty())
                ApplyNumberFormats(
                    fields, GetCurrencyDigits(localCurrency, TCurrencyDigitType(type)), true);
            break;
        }
    }
}

// ---- detail permission ----------------------------------------------------------------

bool TdmSingle::CanModify()
{
    // Without an H11_KEY server value every change is allowed.
    if (!Brokers || Brokers->ServerValue(QStringLiteral("H11_KEY")).trimmed().isEmpty())
        return true;
    plat::TDataSet *detail = nullptr;
    for (plat::TComponent *component : Components()) {
        auto *dataSet = qobject_cast<plat::TClientDataSet *>(component);
        // The detail is the first client dataset nested in cdsMain through a dataset field, with
        // cdsBody1 excepted; when there is none, the change is allowed.
        if (!dataSet || !dataSet->DataSetField() || dataSet->DataSetField()->DataSet() != cdsMain
            || dataSet->Name() == QLatin1String("cdsBody1"))
            continue;
        detail = dataSet;
        break;
    }
    if (!detail)
        return true;
    QString keys;
    const bool allowed = GetDataPermission(detail, QStringLiteral("H11"), keys);
    if (allowed)
        return true;
    // "ALL" gives message 200570; any other answer lists its keys one per line in message 200571,
    // so "K1;K2" shows as two lines.
    if (keys != QLatin1String("ALL")) {
        QString list = keys;
        list.replace(u';', QStringLiteral("\r\n"));
        ShowMsg(QStringLiteral("E"), QStringLiteral("200571"),
                { QStringLiteral("\r\n\r\n") + list });
    } else {
        ShowMsg(QStringLiteral("E"), QStringLiteral("200570"));
    }
    return false;
}

// ---- exports ---------------------------------------------------------------------------

bool TdmSingle::ExportToXlsFile(plat::TDataSet *, plat::TComponent *)
{
    // The exports do nothing here and answer false.
    return false;
}

bool TdmSingle::ExportToExcel(plat::TDataSet *, plat::TComponent *, bool)
{
    return false;
}

bool TdmSingle::ExportToExcelPlain(plat::TDataSet *, plat::TComponent *)
{
    return false;
}

} // namespace zami
