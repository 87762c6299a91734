/*
 * Runs a data module around the main client dataset: PrepareServer loads table, keys and select
 * lists from Brokers server values and opens cdsMain and, if present, cdsMainColor. After cdsMain
 * opens, ApplyCurrencyFormats goes through applyCurrencyKey to ApplyNumberFormats, which hooks the
 * get-text and set-text handlers of numeric fields. Those handlers get their decimals from
 * GetFieldDecimals, which checks QuantityFieldList, then QuantityDigitMap, then CurrencyFieldMap;
 * currency digits are cached per upper-cased code in CurrencySettings. GetDataPermission asks the
 * app server which records of a detail dataset the user may see. DataModuleDestroy runs once,
 * whether called directly or from the destructor.
 */
#include "browse/basecd.h"

#include "browse/numberformats.h"
#include "browse/selecttexts.h"
#include "kernel/alertlog.h"
#include "kernel/datasetutils.h"
#include "kernel/libstrs.h"
#include "kernel/release.h"
#include "kernel/xmlutils.h"
#include "platform/components/formloader.h"
#include "platform/data/wwclientdataset.h"
#include "platform/data/wwdatasource.h"
#include "platform/remote/automation.h"
#include "platform/remote/socketconnection.h"
#include "root/brokers.h"

#include <QLocale>
#include <QScopeGuard>
#include <QSet>

#include <array>
#include <pugixml.hpp>

using plat::OleVariant;

namespace zami {

namespace {

// Index i names TCurrencyDigitType(i); digitTypeOf, CurrencyDigitTypeName and the
// cdtPrice..cdtCostsAmount loop in applyCurrencyKey all depend on this order.
const std::array<const char *, 4> DigitTypeNames { "cdtPrice", "cdtMoney", "cdtUnitCost",
                                                   "cdtCostsAmount" };

// A currency map line with this key takes its code from the system value of the same name, not
// from a field.
const QString LocalCurrencyKey = QStringLiteral("SYS003");

// Matching trims and ignores case, so " CDTMONEY " gives TCurrencyDigitType(1); an unknown name
// gives nullopt, which the callers turn into -1 decimals.
std::optional<TCurrencyDigitType> digitTypeOf(const QString &name)
{
    for (int i = 0; i < int(DigitTypeNames.size()); ++i) {
        if (name.trimmed().compare(QLatin1String(DigitTypeNames[i]), Qt::CaseInsensitive) == 0)
            return TCurrencyDigitType(i);
    }
    return std::nullopt;
}

// A "KEY||type=list" line split at its first "=".
struct CurrencyLine
{
    // key is the text before "||" and type the text after it, both trimmed; fields is everything
    // after the first "=", left untrimmed.
    QString key;
    QString type;
    QString fields;
};

// Example: "cur||cdtPrice=cdsBody:TA001,TA002" gives key "cur", type "cdtPrice" and fields
// "cdsBody:TA001,TA002". With no "=" the whole line is the name and fields is empty; with no "||"
// type is empty.
CurrencyLine splitCurrencyLine(const QString &line)
{
    const qsizetype eq = line.indexOf(u'=');
    const QString name = eq < 0 ? line : line.left(eq);
    const qsizetype bars = name.indexOf(QStringLiteral("||"));
    return { bars < 0 ? name.trimmed() : name.left(bars).trimmed(),
             bars < 0 ? QString() : name.mid(bars + 2).trimmed(),
             eq < 0 ? QString() : line.mid(eq + 1) };
}

// Blank or non-numeric text gives 0: " 2 " gives 2 and "x" gives 0.
int integerOf(const OleVariant &value)
{
    bool ok = false;
    const int n = value.toString().trimmed().toInt(&ok);
    return ok ? n : 0;
}

// A missing element counts as switched on, the same default DataModuleCreate sets. A present
// element is on only when its trimmed text is "True" in any case; any other text, empty included,
// switches it off.
bool settingSwitch(const pugi::xml_node &root, const char *name)
{
    const pugi::xml_node node = root.child(name);
    if (!node)
        return true;
    return QString::fromUtf8(node.text().get())
               .trimmed()
               .compare(QStringLiteral("True"), Qt::CaseInsensitive)
        == 0;
}

} // namespace

QString CurrencyDigitTypeName(TCurrencyDigitType type)
{
    // at() throws std::out_of_range for a value outside the four names.
    return QLatin1String(DigitTypeNames.at(size_t(type)));
}

int TCurrencySetting::Digits(TCurrencyDigitType type) const
{
    switch (type) {
    case cdtPrice:
        return PriceDigits;
    case cdtMoney:
        return MoneyDigits;
    case cdtUnitCost:
        return UnitCostDigits;
    case cdtCostsAmount:
        return CostsAmountDigits;
    }
    // Reached only for a value outside the enum.
    return 0;
}

TdmBase::TdmBase(plat::TComponent *owner)
    : TdmRadical(owner)
{ }

TdmBase::~TdmBase()
{
    // The m_destroyed flag turns this into a no-op when DataModuleDestroy has already run.
    DataModuleDestroy(this);
}

void TdmBase::AfterConstruction()
{
    // The components come from the module resource, so they can only be looked up after the base
    // construction. cdsMainColor and dsMainColor may be null, but later methods use cdsMain
    // without checking it, so its absence is an error here.
    TdmRadical::AfterConstruction();
    cdsMain = qobject_cast<plat::TwwClientDataSet *>(FindComponent(QStringLiteral("cdsMain")));
    dsMain = qobject_cast<plat::TwwDataSource *>(FindComponent(QStringLiteral("dsMain")));
    cdsMainColor
        = qobject_cast<plat::TwwClientDataSet *>(FindComponent(QStringLiteral("cdsMainColor")));
    dsMainColor = qobject_cast<plat::TwwDataSource *>(FindComponent(QStringLiteral("dsMainColor")));
    if (!cdsMain || !dsMain)
        throw plat::Exception(QStringLiteral("%1: the module resource lacks cdsMain or dsMain")
                                  .arg(plat::shortClassName(metaObject())));
}

void TdmBase::DataModuleCreate(QObject *)
{
    // Every switch starts on and every map starts empty; LoadNumberFieldSettings and the map
    // loaders fill them in later.
    FetchOnScroll = true;
    NumberDefinitions.clear();
    QuantityDigitMap.clear();
    CurrencyFieldMap.clear();
    CurrencySettings.clear();
    MoneyAutoZero = true;
    MoneyThousand = true;
    QuantityAutoZero = true;
    QuantityThousand = true;
}

void TdmBase::DataModuleDestroy(QObject *)
{
    if (m_destroyed)
        return;
    // Set before any dataset closes, so a second call made while closing returns at once.
    m_destroyed = true;
    QuantityDigitMap.clear();
    CurrencyFieldMap.clear();
    CurrencySettings.clear();
    // Each dataset is closed in its own try, and the MIDAS connection is closed after them.
    for (plat::TComponent *component : Components()) {
        if (auto *dataSet = qobject_cast<plat::TDataSet *>(component)) {
            try {
                dataSet->Close();
            } catch (const std::exception &) {
                // Whatever a dataset says on its way out, the others close too.
            }
        }
    }
    if (MIDAS && MIDAS->Connected()) {
        try {
            MIDAS->Close();
        } catch (const std::exception &) { }
    }
    NumberDefinitions.clear();
}

TBaseDataOwner *TdmBase::DataOwner() const
{
    // Null when the owner is not a TBaseDataOwner; every caller checks for that.
    return dynamic_cast<TBaseDataOwner *>(Owner());
}

bool TdmBase::IsLocalServer()
{
    return MIDAS && IsLocalHost(MIDAS->Address());
}

void TdmBase::SetKeyFields(const QString &keys)
{
    // A value differing only in letter case keeps the old text.
    if (keys.compare(KeyFields, Qt::CaseInsensitive) != 0)
        KeyFields = keys;
}

void TdmBase::SetMainSelect(const QString &selectText)
{
    MainSelectList = zami::MainSelectList(selectText);
}

void TdmBase::SetDetailSelect(const QString &selectText)
{
    const TDetailSelectParts parts = DetailSelectParts(selectText);
    DetailSelectList = parts.SelectList;
    DetailJoinClause = parts.JoinClause;
}

void TdmBase::AfterRightsLoaded() { }

bool TdmBase::CanModify()
{
    return true;
}

bool TdmBase::PrepareServer()
{
    const auto serverValue = [this](const char *name) {
        return Brokers ? Brokers->ServerValue(QLatin1String(name)) : QString();
    };
    // Without Brokers the packet size is 0 and the table, keys and selects are empty.
    cdsMain->SetPacketRecords(Brokers ? Brokers->GetMaxRecordLimit() : 0);
    MainTable = serverValue("M11_TABLE");
    SetKeyFields(serverValue("M11_KEY"));
    QString useSelects;
    if (Brokers)
        Brokers->GetSystemValue(QStringLiteral("SYS150"), useSelects);
    // The select lists apply only when the SYS150 value starts with an upper-case 'Y'.
    if (useSelects.startsWith(u'Y')) {
        SetMainSelect(serverValue("M11_SELECT"));
        SetDetailSelect(serverValue("D11_SELECT"));
    }
    cdsMain->Open();
    SetAuditLabels(cdsMain);
    // The result reflects cdsMain only; a failure on the colour dataset never changes it.
    const bool opened = cdsMain->Active();
    if (cdsMainColor) {
        try {
            // The colour dataset gets cdsMain's packet size and the same MIDAS server, with the
            // pvdColor provider.
            cdsMainColor->SetPacketRecords(cdsMain->PacketRecords());
            cdsMainColor->SetRemoteServerComponent(MIDAS);
            cdsMainColor->SetProviderName(QStringLiteral("pvdColor"));
            cdsMainColor->Open();
        } catch (const std::exception &) {
            // Without the copy the colour rules just have nothing to paint.
        }
    }
    return opened;
}

void TdmBase::ShowSystemFields(bool show)
{
    ShowAuditFields(cdsMain, show);
}

void TdmBase::cdsMainBeforeOpen(plat::TDataSet *) { }

void TdmBase::cdsMainAfterOpen(plat::TDataSet *)
{
    // Null dataset, null field and empty code: every key field in CurrencyFieldMap is formatted
    // with its own current value.
    ApplyCurrencyFormats(nullptr, nullptr, QString());
    if (AppServer.isObject()) {
        QList<OleVariant> none;
        // A non-numeric answer from GetRecCount leaves RecordCount at 0.
        RecordCount = integerOf(AppServer.toObject()->invoke(QStringLiteral("GetRecCount"), none));
    }
}

void TdmBase::cdsMainAfterEdit(plat::TDataSet *dataSet)
{
    const TBaseDataOwner *owner = DataOwner();
    // Audit fields are stamped only while the owner's edit state is 1.
    if (owner && owner->OwnerEditState() == 1)
        SetAuditFields(dataSet);
}

void TdmBase::cdsMainBeforePost(plat::TDataSet *dataSet)
{
    TBaseDataOwner *owner = DataOwner();
    // EAbort cancels the post without an error message; the owner is expected to have said what is
    // missing.
    if (owner && !owner->CheckRequiredFields(dataSet))
        throw plat::EAbort();
}

void TdmBase::cdsMainBeforeScroll(plat::TDataSet *dataSet)
{
    auto *clientDataSet = qobject_cast<plat::TClientDataSet *>(dataSet);
    // A packet is fetched only when FetchOnScroll is on and a browsing client dataset stands at
    // Eof, that is, past its last loaded record.
    if (!FetchOnScroll || !clientDataSet || !clientDataSet->Eof()
        || clientDataSet->State() != plat::dsBrowse)
        return;
    FetchNextPacket(clientDataSet, dsMain);
}

void TdmBase::cdsMainAfterScroll(plat::TDataSet *dataSet)
{
    TBaseDataOwner *owner = DataOwner();
    if (!owner)
        return;
    try {
        owner->RecordChanged(dataSet);
    } catch (...) {
        // What the window shows after a move must never stop the move.
    }
}

void TdmBase::cdsMainNewRecord(plat::TDataSet *dataSet)
{
    // Audit fields first, then the record's own defaults, and FillNullFields last, after both
    // earlier steps.
    SetAuditFields(dataSet);
    InitNewRecord(dataSet);
    FillNullFields(dataSet);
}

// ---- number formats ---------------------------------------------------------------

void TdmBase::LoadNumberDefinitions(const QString &table)
{
    // Each row needs at least three cells and becomes "FIELD=a.b": row ("TA010","12","4") gives
    // "TA010=12.4". A field that already has a definition keeps it, so the first definition wins.
    if (table.trimmed().isEmpty() || !Brokers)
        return;
    OleVariant keys = OleVariant::arrayOf({ table });
    OleVariant data;
    if (!Brokers->QueryValue(QStringLiteral("NUMFD"), QStringLiteral("01"), keys, data)
        || !data.isArray())
        return;
    for (const OleVariant &row : data.toList()) {
        if (!row.isArray() || row.elementCount() < 3)
            continue;
        const QList<OleVariant> cells = row.toList();
        const QString field = cells[0].toString().trimmed();
        if (field.isEmpty() || FindNumberDefinition(NumberDefinitions, field))
            continue;
        NumberDefinitions << field + u'=' + cells[1].toString().trimmed() + u'.'
                + cells[2].toString().trimmed();
    }
}

void TdmBase::LoadNumberFieldSettings()
{
    if (!Brokers)
        return;
    try {
        OleVariant answer;
        // Asks for the "NumberFieldsSetting" user definition of this company, user and program.
        Brokers->ExecServerCommand(
            QStringLiteral("GetUserDefine"),
            OleVariant::arrayOf({ Brokers->CompanyID, Brokers->UserID, Brokers->ProgramID,
                                  QStringLiteral("NumberFieldsSetting") }),
            answer);
        const QString text = answer.isBlank() ? QString() : answer.toString();
        if (text.trimmed().isEmpty())
            return;
        QString error;
        const auto document = LoadXMLText(text, &error);
        if (!error.isEmpty())
            return;
        const pugi::xml_node root = document->document_element();
        // A document that parses switches on every element it lacks, even if it was off before.
        QuantityAutoZero = settingSwitch(root, "QuantityFieldAutoZero");
        QuantityThousand = settingSwitch(root, "QuantityFieldThousand");
        MoneyAutoZero = settingSwitch(root, "MoneyFieldAutoZero");
        MoneyThousand = settingSwitch(root, "MoneyFieldThousand");
    } catch (const std::exception &) {
        // The switches keep what they had.
    }
}

void TdmBase::ApplyNumberFormats(const QString &fieldList, int decimals, bool isMoney)
{
    // fieldList looks like "dataSetName:field1,field2;dataSetName2:field3". Entries without a
    // colon, unknown datasets and non-numeric fields are skipped.
    if (fieldList.trimmed().isEmpty())
        return;
    const QString editFormat = NumberEditFormat(decimals);
    for (const QString &entry : fieldList.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype colon = entry.indexOf(u':');
        if (colon < 0)
            continue;
        auto *dataSet = qobject_cast<plat::TDataSet *>(FindComponent(entry.left(colon).trimmed()));
        if (!dataSet)
            continue;
        TDataSetEvents saved;
        // Dataset events stay suspended while fields change; the scope guard resumes them even
        // when an exception leaves the loop.
        SuspendDataSetEvents(dataSet, saved);
        const auto resume = qScopeGuard([&] { ResumeDataSetEvents(dataSet, saved); });
        for (const QString &name : entry.mid(colon + 1).split(u',', Qt::SkipEmptyParts)) {
            auto *field = qobject_cast<plat::TNumericField *>(dataSet->FindField(name.trimmed()));
            if (!field)
                continue;
            // A handler already assigned is kept, but the edit format is replaced every time, so a
            // later call with other decimals wins.
            if (!field->OnGetText.isAssigned())
                field->OnGetText = isMoney
                    ? plat::TFieldGetTextEvent(this, &TdmBase::MoneyFieldGetText)
                    : plat::TFieldGetTextEvent(this, &TdmBase::QuantityFieldGetText);
            field->SetEditFormat(editFormat);
            if (!field->OnSetText.isAssigned())
                field->OnSetText = plat::TFieldSetTextEvent(this, &TdmBase::NumberFieldSetText);
        }
    }
}

QString TdmBase::displayText(plat::TField *field, int decimals, bool thousand, bool autoZero,
                             bool round) const
{
    // -1 means the decimals are unknown, so the raw field text is shown.
    if (decimals == -1)
        return field->AsString();
    // Only money rounds before formatting; quantities pass their value as it is.
    const double value = round ? RoundFloat(decimals, field->AsFloat()) : field->AsFloat();
    return FormatNumber(NumberDisplayFormat(decimals, thousand, autoZero), value);
}

void TdmBase::MoneyFieldGetText(plat::TField *sender, QString &text, bool)
{
    text.clear();
    // A field with empty text, such as a null, shows blank.
    if (!sender || sender->AsString().isEmpty())
        return;
    text = displayText(sender, GetCurrencyFieldDigits(sender->FieldName()), MoneyThousand,
                       MoneyAutoZero, true);
}

void TdmBase::QuantityFieldGetText(plat::TField *sender, QString &text, bool)
{
    text.clear();
    if (!sender || sender->AsString().isEmpty())
        return;
    const QString name = sender->FieldName();
    // Fields in QuantityFieldList use the system decimals; the others use QuantityDigitMap, whose
    // -1 shows raw text.
    const int decimals = WholeWordPos(name, QuantityFieldList) > 0 ? SystemQuantityDecimals()
                                                                   : quantityMapDecimals(name);
    text = displayText(sender, decimals, QuantityThousand, QuantityAutoZero, false);
}

void TdmBase::NumberFieldSetText(plat::TField *sender, const QString &text)
{
    if (!sender)
        return;
    double value = 0;
    const QString typed = text.trimmed();
    if (!typed.isEmpty()) {
        // Commas are dropped as thousands separators and the text is read in the C locale, so
        // "1,234.5" gives 1234.5. Empty or unreadable text gives 0.
        QString digits = typed;
        digits.remove(u',');
        bool ok = false;
        value = QLocale::c().toDouble(digits.trimmed(), &ok);
        if (!ok)
            value = 0;
    }
    const int decimals = GetFieldDecimals(sender->FieldName());
    // The value is rounded to the field's decimals before the range check, which shows its message
    // and turns an out-of-range value into 0.
    value = checkRange(sender->FieldName(), sender->DisplayLabel(), decimals, true,
                       RoundFloat(decimals, value));
    sender->SetAsFloat(value);
}

double TdmBase::CheckNumberRange(const QString &fieldName, int decimals, bool show, double value)
{
    return checkRange(fieldName, fieldLabel(fieldName), decimals, show, value);
}

double TdmBase::checkRange(const QString &fieldName, const QString &label, int decimals, bool show,
                           double value)
{
    // Without a definition for the field, or without a limit text, the value passes unchanged.
    const std::optional<TNumberDefinition> definition
        = FindNumberDefinition(NumberDefinitions, fieldName);
    if (!definition)
        return value;
    const QString limitText = NumberRangeLimit(*definition, decimals);
    if (limitText.isEmpty())
        return value;
    const double limit = QLocale::c().toDouble(limitText);
    const auto refuse = [&](const char *code, const QString &shown) {
        if (show)
            ShowMsg(QStringLiteral("E"), QLatin1String(code), { label, shown });
        return 0.0;
    };
    // Example: limit text "9999.99" and value 10000 give 0 and message 100280 with the label and
    // "9999.99"; -10000 gives 0 and message 100288 with "-9999.99".
    if (CompareFloat(value, limit) > 0)
        return refuse("100280", limitText);
    if (CompareFloat(value, -limit) < 0)
        return refuse("100288", u'-' + limitText);
    return value;
}

QString TdmBase::fieldLabel(const QString &fieldName) const
{
    // The first dataset among the components that has the field supplies the label; without one,
    // the field name itself is used.
    for (plat::TComponent *component : Components()) {
        if (auto *dataSet = qobject_cast<plat::TDataSet *>(component)) {
            if (plat::TField *field = dataSet->FindField(fieldName))
                return field->DisplayLabel();
        }
    }
    return fieldName;
}

int TdmBase::SystemQuantityDecimals()
{
    QString text;
    // The first read is cached, an empty one included, and reused unless isRelease7() is true, in
    // which case sys068 is read on every call. Empty or non-numeric text gives 3.
    if (m_systemQuantityDecimals && !isRelease7()) {
        text = *m_systemQuantityDecimals;
    } else {
        if (Brokers)
            Brokers->GetSystemValue(QStringLiteral("sys068"), text);
        m_systemQuantityDecimals = text;
    }
    bool ok = false;
    const int decimals = text.trimmed().toInt(&ok);
    return ok ? decimals : 3;
}

int TdmBase::quantityMapDecimals(const QString &fieldName) const
{
    // The first line whose Fields list the name decides: its Digits if set, otherwise its Name
    // read as a number, otherwise -1. No matching line gives -1.
    for (const TQuantityDigitLine &line : QuantityDigitMap) {
        if (WholeWordPos(fieldName, line.Fields) <= 0)
            continue;
        if (line.Digits)
            return *line.Digits;
        bool ok = false;
        const int decimals = line.Name.trimmed().toInt(&ok);
        return ok ? decimals : -1;
    }
    return -1;
}

int TdmBase::GetFieldDecimals(const QString &fieldName)
{
    if (fieldName.trimmed().isEmpty())
        return -1;
    // The order is QuantityFieldList, then QuantityDigitMap, then the currency map; a field named
    // in several places takes the first.
    if (WholeWordPos(fieldName, QuantityFieldList) > 0)
        return SystemQuantityDecimals();
    for (const TQuantityDigitLine &line : QuantityDigitMap) {
        if (WholeWordPos(fieldName, line.Fields) > 0)
            return quantityMapDecimals(fieldName);
    }
    return GetCurrencyFieldDigits(fieldName);
}

int TdmBase::GetCurrencyFieldDigits(const QString &fieldName)
{
    if (fieldName.trimmed().isEmpty())
        return -1;
    // The first map line listing the field decides, even when its key or type then fails and gives
    // -1; later lines are not tried.
    for (const QString &text : std::as_const(CurrencyFieldMap)) {
        const CurrencyLine line = splitCurrencyLine(text);
        if (WholeWordPos(fieldName, line.fields) <= 0)
            continue;
        QString code;
        if (line.key.compare(LocalCurrencyKey, Qt::CaseInsensitive) == 0) {
            if (Brokers)
                Brokers->GetSystemValue(LocalCurrencyKey, code);
        } else if (auto *field = qobject_cast<plat::TField *>(FindComponent(line.key))) {
            code = field->AsString();
        } else {
            return -1;
        }
        const std::optional<TCurrencyDigitType> type = digitTypeOf(line.type);
        return type ? GetCurrencyDigits(code, *type) : -1;
    }
    return -1;
}

int TdmBase::GetCurrencyDigits(const QString &code, TCurrencyDigitType type)
{
    // Trimmed, upper-cased codes are the cache keys, so " usd" and "USD" share one entry; the
    // query itself quotes the code as given.
    const QString key = code.trimmed().toUpper();
    if (key.isEmpty() || !Brokers)
        return -1;
    if (!CurrencySettings.contains(key)) {
        try {
            OleVariant rows;
            Brokers->ExecServerCommand(
                QStringLiteral("SimpleSql"),
                OleVariant::arrayOf(
                    { QStringLiteral("select top 1 MF001,MF003,MF004,MF005,MF006 from $$CMSMF "
                                     "CMSMF where MF001=%1")
                          .arg(SqlQuoted(code)),
                      QStringLiteral("MF001,MF003,MF004,MF005,MF006"), Brokers->DBName,
                      QStringLiteral("N") }),
                rows);
            if (rows.isArray()) {
                for (const OleVariant &row : rows.toList()) {
                    if (!row.isArray() || row.elementCount() < 5)
                        continue;
                    const QList<OleVariant> cells = row.toList();
                    TCurrencySetting setting;
                    setting.CurrencyCode = cells[0].toString().trimmed();
                    setting.PriceDigits = integerOf(cells[1]);
                    setting.MoneyDigits = integerOf(cells[2]);
                    setting.UnitCostDigits = integerOf(cells[3]);
                    setting.CostsAmountDigits = integerOf(cells[4]);
                    // Every row returned is cached under its own code.
                    CurrencySettings.insert(setting.CurrencyCode.toUpper(), setting);
                }
            }
        } catch (const std::exception &) {
            // An unreadable currency shows no decimals until the window closes.
        }
        // A code that the query did not return, or that failed, gets a default setting, so the
        // server is asked only once per code until the maps are cleared.
        if (!CurrencySettings.contains(key)) {
            TCurrencySetting empty;
            empty.CurrencyCode = code.trimmed();
            CurrencySettings.insert(key, empty);
        }
    }
    return CurrencySettings.value(key).Digits(type);
}

void TdmBase::BindCurrencyField(plat::TField *field)
{
    // A field with an OnChange handler of its own is left alone, so its formats do not follow
    // later code changes.
    if (!field || field->OnChange.isAssigned())
        return;
    field->OnChange = [this](plat::TField *changed) {
        ApplyCurrencyFormats(changed->DataSet(), changed, changed->AsString());
    };
}

void TdmBase::ApplyCurrencyFormats(plat::TDataSet *dataSet, plat::TField *field,
                                   const QString &code)
{
    QList<plat::TField *> keyFields;
    // With a field given, only that field is formatted, and only when it belongs to dataSet or
    // dataSet is null.
    if (field) {
        if (!dataSet || field->DataSet() == dataSet)
            keyFields << field;
    } else {
        for (const QString &text : std::as_const(CurrencyFieldMap)) {
            const CurrencyLine line = splitCurrencyLine(text);
            if (line.key.compare(LocalCurrencyKey, Qt::CaseInsensitive) == 0)
                continue;
            auto *keyField = qobject_cast<plat::TField *>(FindComponent(line.key));
            if (keyField && (!dataSet || keyField->DataSet() == dataSet)
                && !keyFields.contains(keyField))
                keyFields << keyField;
        }
    }
    for (plat::TField *keyField : keyFields)
        applyCurrencyKey(keyField->Name(), code.isEmpty() ? keyField->AsString() : code);
}

void TdmBase::applyCurrencyKey(const QString &key, const QString &code)
{
    // For each digit type the first "key||typeName=" line decides; key is the field component's
    // Name, which must match the key of the map line.
    for (int type = cdtPrice; type <= cdtCostsAmount; ++type) {
        const QString name
            = key + QStringLiteral("||") + CurrencyDigitTypeName(TCurrencyDigitType(type));
        QString fields;
        for (const QString &text : std::as_const(CurrencyFieldMap)) {
            const qsizetype eq = text.indexOf(u'=');
            if (eq >= 0 && text.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
                fields = text.mid(eq + 1);
                break;
            }
        }
        if (!fields.trimmed().isEmpty())
            ApplyNumberFormats(fields, GetCurrencyDigits(code, TCurrencyDigitType(type)), true);
    }
}

// ---- detail data permissions ------------------------------------------------------

QString TdmBase::keyText(plat::TDataSet *dataSet, const QStringList &keyFields) const
{
    QStringList parts;
    for (const QString &name : keyFields) {
        plat::TField *field = dataSet->FieldByName(name);
        // Each value is padded to its field's size and the values are joined by "-", so sizes 4
        // and 6 with "A1" and "B" give "A1  -B     ". The permitted keys from the server are
        // compared in this same form.
        parts << PadRight(field->AsString(), field->Size());
    }
    return parts.join(u'-');
}

bool TdmBase::GetDataPermission(plat::TDataSet *dataSet, const QString &prefixIn, QString &keys)
{
    keys.clear();
    bool allowed = true;
    // True with empty keys means every record is allowed; a missing, closed or empty dataset
    // counts as allowed.
    if (!dataSet || !dataSet->Active() || dataSet->IsEmpty())
        return allowed;
    const auto serverValue
        = [this](const QString &name) { return Brokers ? Brokers->ServerValue(name) : QString(); };
    QString prefix = prefixIn;
    // "F11" becomes "F11_", so the server values read are named F11_KEY and F11_TABLE.
    if (!prefix.contains(u'_'))
        prefix += u'_';
    const QString keyList = serverValue(prefix + QStringLiteral("KEY"));
    const QString logName = Brokers ? Brokers->ProgramID : QString();
    const int count = dataSet->RecordCount();

    OleVariant answer;
    try {
        QString where;
        // A prefix starting with 'F' builds its condition on cdsBody1 with the D11 keys and table;
        // any other prefix uses cdsMain and KeyFields.
        if (prefix.startsWith(u'F', Qt::CaseInsensitive)) {
            auto *body = qobject_cast<plat::TDataSet *>(FindComponent(QStringLiteral("cdsBody1")));
            if (body)
                BuildKeyWhere(body, serverValue(QStringLiteral("D11_KEY")), keyList,
                              serverValue(QStringLiteral("D11_TABLE")), where);
        } else {
            BuildKeyWhere(cdsMain, KeyFields, keyList,
                          serverValue(prefix + QStringLiteral("TABLE")), where);
        }
        OleVariant prefixArg(prefix), whereArg(where), countArg(count);
        QList<OleVariant> args { OleVariant::byRef(prefixArg), OleVariant::byRef(whereArg),
                                 OleVariant::byRef(countArg) };
        answer = AppServer.toObject()->invoke(QStringLiteral("GetBaseLimitedRecs"), args);
    } catch (const std::exception &error) {
        WriteAlertLog(logName,
                      QStringLiteral("BaseCD-876(对单身或子单身加基础数据权限时出错):")
                          + QString::fromUtf8(error.what()),
                      QStringLiteral("D"));
        // A failed call is logged and treated as allowed.
        return true;
    }

    try {
        if (VarIsBlank(answer))
            return allowed;
        // Element 0 is the permitted count: 0 refuses everything with keys "ALL", and a negative
        // count or one equal to the record count allows all.
        const int permitted = answer.element(0).toInt();
        if (permitted == 0) {
            allowed = false;
            keys = QStringLiteral("ALL");
        } else if (permitted > 0 && permitted != count) {
            allowed = false;
            QSet<QString> permittedKeys;
            for (const OleVariant &key : answer.element(1).toList())
                permittedKeys.insert(key.toString());
            QStringList keyFields;
            for (const QString &name : keyList.split(u',', Qt::SkipEmptyParts))
                keyFields << name.section(u'.', -1).trimmed();

            dataSet->DisableControls();
            const auto enable = qScopeGuard([&] { dataSet->EnableControls(); });
            const plat::TBookmark start = dataSet->GetBookmark();
            plat::TBookmark firstRefused = plat::NoBookmark;
            int refused = 0;
            QStringList listed;
            // Stops at the fourth refused record. Keys then gets ";..." even if no further record
            // would have been refused.
            for (dataSet->First(); !dataSet->Eof(); dataSet->Next()) {
                const QString key = keyText(dataSet, keyFields);
                if (permittedKeys.contains(key))
                    continue;
                listed << key;
                if (firstRefused == plat::NoBookmark)
                    firstRefused = dataSet->GetBookmark();
                if (++refused == 4)
                    break;
            }
            keys = listed.join(u';');
            if (refused == 4)
                keys += QStringLiteral(";...");
            // The cursor goes to the first refused record, otherwise back to where it started.
            const plat::TBookmark back = firstRefused != plat::NoBookmark ? firstRefused : start;
            if (back != plat::NoBookmark && dataSet->BookmarkValid(back))
                dataSet->GotoBookmark(back);
        }
    } catch (const std::exception &error) {
        WriteAlertLog(logName,
                      QStringLiteral("BaseCD-876(解读对单身或子单身加基础数据权限的结果时出错):")
                          + QString::fromUtf8(error.what()),
                      QStringLiteral("D"));
    }
    return allowed;
}

} // namespace zami
