/*
 * Connects a client to its application server, opens the remote client datasets, and supplies
 * field event handlers that turn stored dates, months, days, times, seconds, percentages and codes
 * into display text and back. ConnectServer reads the first server entry from the ini list and
 * opens MIDAS. It then sets the server language, logs in with Connect, stores the server data
 * lines in Brokers, and only then connects the lookup connection and opens the datasets. A refusal
 * leaves its reason in LoginRefusal and closes both connections. Text handlers lay out values by
 * DateStyle and DateSeparator, and reject bad input through ShowMsg followed by EAbort. Brokers
 * may be null throughout, and each use then falls back to empty text or a default.
 */
#include "root/radicalcd.h"

#include "kernel/alertlog.h"
#include "kernel/datasetutils.h"
#include "kernel/knlradical.h"
#include "kernel/libstrs.h"
#include "kernel/orvaneini.h"
#include "kernel/release.h"
#include "platform/components/formloader.h"
#include "platform/components/typinfo.h"
#include "platform/data/clientdataset.h"
#include "platform/data/wwclientdataset.h"
#include "platform/remote/automation.h"
#include "platform/remote/socketconnection.h"
#include "root/brokers.h"
#include "root/kvform.h"

#include <mutex>

namespace zami {

using plat::OleVariant;
using plat::TField;

namespace {

const QString LocalMainServer = QStringLiteral("VEMI11S.Class1");
const QString LocalLookupServer = QStringLiteral("PellorS.Class1");
// Used when the ini server list gives no entry.
constexpr int DefaultPort = 211;
// Subtracted from stored years for date styles 4 and 5, and added back when such a typed year is
// stored.
constexpr int YearOffset = 1911;

// Built once on first use; IsAuditField matches against it without regard to case.
const QStringList &auditFieldNames()
{
    static const QStringList names { QStringLiteral("COMPANY"),   QStringLiteral("CREATOR"),
                                     QStringLiteral("USR_GROUP"), QStringLiteral("CREATE_DATE"),
                                     QStringLiteral("MODIFIER"),  QStringLiteral("MODI_DATE"),
                                     QStringLiteral("FLAG") };
    return names;
}

// A null field, a field without a dataset, or a dataset that is only browsing gives false, so the
// validators below check values only while a record is being edited or inserted.
bool isEditing(const TField *field)
{
    const plat::TDataSet *ds = field ? field->DataSet() : nullptr;
    return ds && (ds->State() == plat::dsEdit || ds->State() == plat::dsInsert);
}

bool isDateTimeType(plat::TFieldType type)
{
    return type == plat::ftDate || type == plat::ftDateTime || type == plat::ftTime;
}

// Fields of these types get the DOGetText and DOSetText converters in PrepareFieldTexts.
bool isTextType(plat::TFieldType type)
{
    return type == plat::ftString || type == plat::ftFixedChar || type == plat::ftWideString
        || type == plat::ftMemo;
}

// Values that BuildKeyWhere writes without quotes.
bool isUnquotedType(plat::TFieldType type)
{
    // Any type not listed here, such as strings and memos, goes through SqlQuoted in
    // BuildKeyWhere.
    switch (type) {
    case plat::ftSmallint:
    case plat::ftInteger:
    case plat::ftWord:
    case plat::ftLargeint:
    case plat::ftFloat:
    case plat::ftCurrency:
    case plat::ftBCD:
    case plat::ftDate:
    case plat::ftTime:
    case plat::ftDateTime:
    case plat::ftBytes:
        return true;
    default:
        return false;
    }
}

// The year part of the masks: four digits, or the years since 1911 in two
// or three.
QString yearMask(int style)
{
    // Style 4 gives a two-digit year mask and style 5 a three-digit one; every other style gives
    // four digits.
    if (style == 4)
        return QStringLiteral("99");
    if (style == 5)
        return QStringLiteral("999");
    return QStringLiteral("9999");
}

// A year as the date style shows it; empty when it cannot be shown.
QString yearText(const QString &stored, int style)
{
    // A stored year that is not a number yields empty text, so the caller shows nothing.
    bool ok = false;
    const int year = stored.toInt(&ok);
    if (!ok)
        return {};
    switch (style) {
    // Styles 1 to 3 show the year as stored, in four digits; style 4 and any style other than 1 to
    // 4 show it less the offset. For example, stored "2024" in style 5 gives 2024 - 1911 = 113,
    // padded to three digits as "113".
    case 1:
    case 2:
    case 3:
        return ZeroPad(4, year);
    case 4:
        return ZeroPad(2, year - YearOffset);
    default:
        return ZeroPad(3, year - YearOffset);
    }
}

// The lookup number after `no`, as wide as it ("61" -> "62", "01" -> "02").
QString nextNumber(const QString &no)
{
    // When `no` is not a number it is returned unchanged, so the alternate number then equals
    // `no`.
    bool ok = false;
    const int value = no.trimmed().toInt(&ok);
    return ok ? ZeroPad(no.trimmed().size(), value + 1) : no;
}

// Column 0 of row 0 of a lookup answer: an array of rows or a two-dimensional array.
bool firstCell(const OleVariant &answer, QString &value)
{
    // A non-array or empty answer returns false, and callers then fall back to the typed text.
    if (!answer.isArray() || answer.elementCount() == 0)
        return false;
    // A two-dimensional answer is read at the low bound of both dimensions.
    if (answer.dimCount() == 2) {
        value = answer.element(answer.lowBound(1), answer.lowBound(2)).toString();
        return true;
    }
    // In an array of rows, the first row may itself be an array or a single value.
    const OleVariant row = answer.element(answer.lowBound(1));
    if (row.isArray()) {
        if (row.elementCount() == 0)
            return false;
        value = row.element(row.lowBound(1)).toString();
        return true;
    }
    value = row.toString();
    return true;
}

QString serverLanguage(const QString &uiCodePage)
{
    // Code page "950" maps to CHT and "437" to ENG; every other code page, including an empty one,
    // maps to CHS.
    if (uiCodePage == u"950")
        return QStringLiteral("CHT");
    if (uiCodePage == u"437")
        return QStringLiteral("ENG");
    return QStringLiteral("CHS");
}

// A refusal is told apart from other OLE errors by its error class alone; ConnectServer rethrows
// the others.
bool isLoginRefusal(const plat::EOleException &error)
{
    return error.errorClass() == QLatin1String(plat::LoginRefusedClass);
}

} // namespace

TdmRadical::TdmRadical(plat::TComponent *owner)
    : plat::TDataModule(owner)
{
    // The text handlers are bound by name from the resources of descendants.
    static std::once_flag once;
    // Registration runs once per process, however many modules are created.
    std::call_once(once, [] {
        plat::registerEventSignature<TField *, QString &, bool>();
        plat::registerEventSignature<TField *, const QString &>();
    });
}

TdmRadical::~TdmRadical() = default;

// FindComponent runs only after the resources are loaded. SOB, cdsSaveCondition and scLookUpData
// may stay null, but a missing MIDAS throws with the class name. OnCreate fires last, so its
// handlers can use the components found here.
void TdmRadical::AfterConstruction()
{
    plat::loadFormResources(this);
    SOB = qobject_cast<plat::TSimpleObjectBroker *>(FindComponent(QStringLiteral("SOB")));
    MIDAS = qobject_cast<plat::TSocketConnection *>(FindComponent(QStringLiteral("MIDAS")));
    cdsSaveCondition
        = qobject_cast<plat::TwwClientDataSet *>(FindComponent(QStringLiteral("cdsSaveCondition")));
    scLookUpData
        = qobject_cast<plat::TSocketConnection *>(FindComponent(QStringLiteral("scLookUpData")));
    if (!MIDAS)
        throw plat::Exception(QStringLiteral("%1: the module resource lacks MIDAS")
                                  .arg(plat::shortClassName(metaObject())));
    OnCreate(this);
}

// Empty hook for descendants.
void TdmRadical::InitNewRecord(plat::TDataSet *) { }

// In insert state this stamps company, creator, creation date, group and FLAG -1. In edit state it
// stamps modifier, modification date and a FLAG computed by EditedRecordFlag. In other states
// nothing is written. Today must be loaded (LoadToday) beforehand, or the dates are stamped empty.
void TdmRadical::SetAuditFields(plat::TDataSet *dataSet)
{
    if (!dataSet)
        return;
    const TField *flagField = dataSet->FindField(QStringLiteral("FLAG"));
    // A missing FLAG field or non-numeric text reads as 0, so stamping goes ahead.
    const int flag = flagField ? flagField->AsString().trimmed().toInt() : 0;
    // A negative FLAG: stamped already and not yet sent.
    if (flag < 0)
        return;
    const auto set = [dataSet](const char *name, const QString &value) {
        SetFieldText(dataSet->FindField(QLatin1String(name)), value, true);
    };
    if (dataSet->State() == plat::dsInsert) {
        set("COMPANY", Brokers ? Brokers->CompanyID : QString());
        set("CREATOR", Brokers ? Brokers->UserID : QString());
        set("CREATE_DATE", Today);
        set("USR_GROUP", Brokers ? Brokers->UserGroup : QString());
        set("FLAG", QStringLiteral("-1"));
    } else if (dataSet->State() == plat::dsEdit) {
        set("MODIFIER", Brokers ? Brokers->UserID : QString());
        set("MODI_DATE", Today);
        set("FLAG", QString::number(EditedRecordFlag(flag)));
    }
}

bool TdmRadical::PrepareServer()
{
    // The base has nothing to prepare; ConnectServer ignores the result.
    return false;
}

// Returns true only when a session is logged in and the datasets are opened. It returns false when
// no automation object is reached or the login is refused. OLE errors that are not refusals
// propagate to the caller.
bool TdmRadical::ConnectServer()
{
    QString address;
    int port = DefaultPort;
    {
        // The braces end the ini object's life as soon as the server entry has been read.
        TOrvaneIniC ini;
        const OleVariant &list = ini.ServerList;
        // The address comes from the first cell and the port from the next index along the first
        // dimension. If ErrorCode is set or the list is empty, the address stays empty and the
        // port keeps DefaultPort.
        if (ini.ErrorCode.isEmpty() && list.isArray() && list.dimCount() == 2
            && list.elementCount() > 0) {
            address = list.element(list.lowBound(1), list.lowBound(2)).toString().trimmed();
            port = list.element(list.lowBound(1) + 1, list.lowBound(2)).toInt();
        }
    }
    // Closing first makes the new address and port apply to a fresh connection rather than an open
    // one.
    MIDAS->Close();
    MIDAS->SetAddress(address);
    MIDAS->SetObjectBroker(nullptr);
    MIDAS->SetPort(port);
    if (!MIDAS->Connected()) {
        // For the local host, the server object is created in process instead of opening a socket.
        if (IsLocalHost(address))
            MIDAS->SetAppServer(plat::CreateOleObject(LocalMainServer));
        else
            MIDAS->Open();
    }
    AppServer = MIDAS->AppServer();
    // LoginRefusal is left untouched on this path, so callers cannot tell it apart from a refusal
    // by that text alone.
    if (!AppServer.isObject())
        return false;

    const std::shared_ptr<plat::AutomationObject> server = AppServer.toObject();
    // Refusals and other texts of the server then come in the user's language.
    if (Brokers && Brokers->OwnerWindow()) {
        try {
            // The language must be set before Connect, so that any refusal text comes back in it.
            server->setProperty(QStringLiteral("Language"),
                                serverLanguage(Brokers->OwnerWindow()->GetUICodePage()));
        } catch (const plat::Exception &) {
            // A server without (this) language speaks its own.
        }
    }

    // Cleared here, so after a successful connect LoginRefusal is empty. The refused lambda drops
    // the server data, closes both connections and resets AppServer before returning false.
    LoginRefusal.clear();
    const auto refused = [this] {
        if (Brokers)
            Brokers->ServerData.clear();
        CloseConnections();
        AppServer = OleVariant();
        return false;
    };
    try {
        const auto boolText
            = [](bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); };
        // The login array holds program id, user id, company id, database name, then ConnectFlag
        // and ProgramFlag as "True" or "False". Without Brokers, the ids are empty and the second
        // flag is "False".
        OleVariant login = OleVariant::fromList(
            { Brokers ? Brokers->ProgramID : QString(), Brokers ? Brokers->UserID : QString(),
              Brokers ? Brokers->CompanyID : QString(), Brokers ? Brokers->DBName : QString(),
              boolText(ConnectFlag), boolText(Brokers && Brokers->ProgramFlag) });
        QList<OleVariant> args { login };
        // A nonzero answer is a refusal; its number is kept as the reason unless a text is found.
        const int answer = server->invoke(QStringLiteral("Connect"), args).toInt();
        if (answer != 0) {
            // A refused session answers every data member with the reason,
            // in the language set above; the record count is the cheapest.
            LoginRefusal = QString::number(answer);
            // Only an OLE refusal with a non-empty message replaces the number. Other OLE errors
            // from this probe are swallowed, and the number remains.
            try {
                QList<OleVariant> none;
                server->invoke(QStringLiteral("GetRecCount"), none);
            } catch (const plat::EOleException &error) {
                if (isLoginRefusal(error) && !error.message().isEmpty())
                    LoginRefusal = error.message();
            }
            return refused();
        }
        QList<OleVariant> none;
        // Lines are split on LF with CR removed and blank lines dropped, so "A\r\nB\r\n" becomes
        // ["A", "B"].
        const QString data = server->invoke(QStringLiteral("SvrData"), none).toString();
        if (Brokers) {
            QStringList lines;
            for (QString line : data.split(QLatin1Char('\n'))) {
                line.remove(QLatin1Char('\r'));
                if (!line.isEmpty())
                    lines << line;
            }
            Brokers->ServerData = lines;
        }
        // The lookup connection copies MIDAS's address and port, so it has to follow the MIDAS
        // setup. The datasets open last, once the server is prepared.
        ConnectLookupServer();
        PrepareServer();
        OpenDataSets();
    } catch (const plat::EOleException &error) {
        // On a rethrow, AppServer stays set and the connections stay as they are.
        if (!isLoginRefusal(error))
            throw;
        LoginRefusal = error.message();
        return refused();
    }
    return true;
}

// Reuses MIDAS's address and port. Without a lookup connection there is nothing to do, and every
// path returns true.
bool TdmRadical::ConnectLookupServer()
{
    if (!scLookUpData)
        return true;
    scLookUpData->Close();
    scLookUpData->SetAddress(MIDAS->Address());
    scLookUpData->SetObjectBroker(nullptr);
    scLookUpData->SetPort(MIDAS->Port());
    if (!scLookUpData->Connected()) {
        if (IsLocalHost(scLookUpData->Address()))
            scLookUpData->SetAppServer(plat::CreateOleObject(LocalLookupServer));
        else
            scLookUpData->Open();
    }
    return true;
}

bool TdmRadical::ApplyDataSet(plat::TClientDataSet *dataSet)
{
    return zami::ApplyDataSet(dataSet);
}

void TdmRadical::OpenDataSets()
{
    for (plat::TComponent *component : Components()) {
        auto *ds = qobject_cast<plat::TClientDataSet *>(component);
        // Only remote datasets with a provider that are not yet active are opened; datasets that
        // are already open are left as they are.
        if (ds && !ds->ProviderName().isEmpty() && ds->RemoteServer() && !ds->Active())
            ds->Open();
    }
}

void TdmRadical::CloseConnections()
{
    if (MIDAS)
        MIDAS->Close();
    if (scLookUpData)
        scLookUpData->Close();
}

void TdmRadical::LoadToday()
{
    // Without a server object, Today keeps its previous value.
    if (!AppServer.isObject())
        return;
    try {
        QList<OleVariant> args { OleVariant(QStringLiteral("TODAY")) };
        Today = AppServer.toObject()->invoke(QStringLiteral("Whatis"), args).toString();
    } catch (const plat::Exception &) {
        // Any platform exception from the server falls back to the local date as eight digits,
        // year first.
        Today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    }
}

// Returns true when the key is free, when the field is not being edited or is empty, or when there
// is no Brokers. If ValidateValue finds the key, kind "E" shows an error and aborts; "W" shows a
// warning and returns false; any other kind returns false silently.
bool TdmRadical::CheckKeyExists(TField *sender, const QString &table, const QString &no,
                                const QString &keyFields, const QString &kind)
{
    if (!isEditing(sender) || sender->AsString().isEmpty())
        return true;
    const QString names = keyFields.isEmpty() ? sender->FieldName() : keyFields;
    QList<OleVariant> values;
    // Without keyFields, the sender's own field is the key. A listed field that is missing
    // contributes empty text, so the positions of the values still match the list.
    for (const QString &name : names.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const TField *field = sender->DataSet()->FindField(name.trimmed());
        values << OleVariant(field ? field->AsString() : QString());
    }
    values << OleVariant();
    OleVariant keys = OleVariant::fromList(values);
    OleVariant data;
    if (!Brokers || !Brokers->ValidateValue(table, no, keys, data))
        return true;
    if (kind == u"E") {
        ShowMsg(QStringLiteral("E"), QStringLiteral("000002"), { sender->DisplayLabel() });
        throw plat::EAbort();
    }
    if (kind == u"W")
        ShowMsg(QStringLiteral("W"), QStringLiteral("000005"), { sender->DisplayLabel() });
    return false;
}

// Builds "column=value" terms joined by " and ". For example, keyFields "A.NO,SEQ", targetFields
// "X.MB001" and table "T" give "X.MB001='..' and T.SEQ=..". A null dataset, or no fields found,
// leaves where empty.
void TdmRadical::BuildKeyWhere(plat::TDataSet *dataSet, const QString &keyFields,
                               const QString &targetFields, const QString &table,
                               QString &where) const
{
    where.clear();
    if (!dataSet)
        return;
    const QStringList targets
        = (targetFields.isEmpty() ? keyFields : targetFields).split(QLatin1Char(','));
    int next = 0;
    QStringList terms;
    for (QString name : keyFields.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        name = name.trimmed();
        // A table prefix on a key field is dropped before the field is looked up.
        if (const qsizetype dot = name.indexOf(QLatin1Char('.')); dot >= 0)
            name = name.mid(dot + 1);
        const TField *field = dataSet->FindField(name);
        // Missing fields are skipped without consuming a target, so later targets pair with the
        // next field that is found.
        if (!field)
            continue;
        QString target = next < targets.size() ? targets[next].trimmed() : name;
        ++next;
        if (target.isEmpty())
            target = name;
        // A target's own prefix overrides table; with neither, the column stays unqualified.
        QString qualifier = table;
        if (const qsizetype dot = target.indexOf(QLatin1Char('.')); dot >= 0) {
            qualifier = target.left(dot);
            target = target.mid(dot + 1);
        }
        const QString column = qualifier.isEmpty() ? target : qualifier + QLatin1Char('.') + target;
        const QString value
            = isUnquotedType(field->DataType()) ? field->AsString() : SqlQuoted(field->AsString());
        terms << column + QLatin1Char('=') + value;
    }
    where = terms.join(QStringLiteral(" and "));
}

bool TdmRadical::IsAuditField(const QString &name)
{
    // Surrounding blanks in the name are ignored.
    return auditFieldNames().contains(name.trimmed(), Qt::CaseInsensitive);
}

void TdmRadical::ShowAuditFields(plat::TDataSet *dataSet, bool show)
{
    if (!dataSet)
        return;
    // Visibility and read-only both follow show, so audit fields are shown read-only and hidden
    // fields are left writable.
    for (TField *field : dataSet->Fields()) {
        if (IsAuditField(field->FieldName())) {
            field->SetVisible(show);
            field->SetReadOnly(show);
        }
    }
}

// Each audit field present gets its default label, or the owner window's language text under
// section "TdmRadical" when a language controller exists. The two date fields also get
// DateTimeFieldGetText.
void TdmRadical::SetAuditLabels(plat::TDataSet *dataSet)
{
    if (!dataSet)
        return;
    struct Label
    {
        const char *field;
        const char *key;
        const char *text;
    };
    static const Label labels[] = {
        { "COMPANY", "sCompany", "公司编号" }, { "CREATOR", "sCreator", "录入者" },
        { "USR_GROUP", "sGroup", "组编号" },   { "CREATE_DATE", "sCreateDate", "录入日期" },
        { "MODIFIER", "sModifier", "更改者" }, { "MODI_DATE", "sModiDate", "更改日期" },
        { "FLAG", "sFlag", "标识" },
    };
    const TKVForm *window = Brokers ? Brokers->OwnerWindow() : nullptr;
    dataSet->DisableControls();
    // The guard re-enables controls even if a language lookup throws.
    const auto enable = qScopeGuard([dataSet] { dataSet->EnableControls(); });
    for (const Label &label : labels) {
        TField *field = dataSet->FindField(QLatin1String(label.field));
        if (!field)
            continue;
        const QString text = QString::fromUtf8(label.text);
        field->SetDisplayLabel(window && window->LangController
                                   ? window->GetLangText(QStringLiteral("TdmRadical"),
                                                         QLatin1String(label.key), true, text)
                                   : text);
        if (field->FieldName().compare(u"CREATE_DATE", Qt::CaseInsensitive) == 0
            || field->FieldName().compare(u"MODI_DATE", Qt::CaseInsensitive) == 0)
            field->OnGetText = plat::TFieldGetTextEvent(this, &TdmRadical::DateTimeFieldGetText);
    }
}

void TdmRadical::FillNullFields(plat::TDataSet *dataSet)
{
    if (dataSet)
        zami::FillNullFields(dataSet);
}

// Works only on TwwClientDataSet components. Every field's label is converted, while text fields
// get the converters only where no handler is already bound, so handlers bound from resources take
// priority.
void TdmRadical::PrepareFieldTexts()
{
    for (plat::TComponent *component : Components()) {
        auto *ds = qobject_cast<plat::TwwClientDataSet *>(component);
        if (!ds)
            continue;
        ds->DisableControls();
        const auto enable = qScopeGuard([ds] { ds->EnableControls(); });
        for (TField *field : ds->Fields()) {
            field->SetDisplayLabel(ConvertUIText(field->DisplayLabel()));
            if (!isTextType(field->DataType()))
                continue;
            if (!field->OnGetText.isAssigned())
                field->OnGetText = plat::TFieldGetTextEvent(this, &TdmRadical::DOGetText);
            if (!field->OnSetText.isAssigned())
                field->OnSetText = plat::TFieldSetTextEvent(this, &TdmRadical::DOSetText);
        }
    }
}

// ---- masks and formats -----------------------------------------------------

void TdmRadical::DateFieldEditMask(QString &mask) const
{
    // Styles 2 and 3 put the year last; other styles put it first. For example, style 1 with "/"
    // gives "9999/99/99;1; " and style 5 gives "999/99/99;1; ".
    const QString y = yearMask(DateStyle);
    const QString &sep = DateSeparator;
    mask = (DateStyle == 2 || DateStyle == 3
                ? QStringLiteral("99") + sep + QStringLiteral("99") + sep + y
                : y + sep + QStringLiteral("99") + sep + QStringLiteral("99"))
        + QStringLiteral(";1; ");
}

void TdmRadical::MonthFieldEditMask(QString &mask) const
{
    mask = QStringLiteral("99;1; ");
}

void TdmRadical::DayFieldEditMask(QString &mask) const
{
    mask = QStringLiteral("99;1; ");
}

void TdmRadical::MDFieldEditMask(QString &mask) const
{
    mask = QStringLiteral("99") + DateSeparator + QStringLiteral("99;1; ");
}

void TdmRadical::YMFieldEditMask(QString &mask) const
{
    // Same order rule as DateFieldEditMask, without the day part.
    const QString y = yearMask(DateStyle);
    mask = (DateStyle == 2 || DateStyle == 3 ? QStringLiteral("99") + DateSeparator + y
                                             : y + DateSeparator + QStringLiteral("99"))
        + QStringLiteral(";1; ");
}

void TdmRadical::YearFieldEditMask(QString &mask) const
{
    mask = yearMask(DateStyle) + QStringLiteral(";1; ");
}

void TdmRadical::TimeFieldEditMask(QString &mask) const
{
    mask = QStringLiteral("99:99;1; ");
}

void TdmRadical::SecondFieldEditMask(QString &mask) const
{
    mask = QStringLiteral("9999:99:99;1; ");
}

void TdmRadical::PercentFieldEditMask(QString &mask) const
{
    mask = QStringLiteral("###.##%;1; ");
}

void TdmRadical::NumberFieldDisplayFormat(int decimals, QString &format) const
{
    // Zero decimals allow up to seven optional digits; a positive count fixes that many zeros,
    // capped at 11, so 2 gives "#,##0.00". A negative count leaves format unchanged.
    if (decimals == 0)
        format = QStringLiteral("#,##0.#######");
    else if (decimals > 0)
        format = QStringLiteral("#,##0.") + QString(qMin(decimals, 11), QLatin1Char('0'));
}

void TdmRadical::NumberFieldEditFormat(QString &format) const
{
    format = QStringLiteral("##0.#######");
}

// ---- dates -----------------------------------------------------------------

void TdmRadical::DateFieldGetText(TField *sender, QString &text, bool)
{
    // Cleared first, so null or missing fields show nothing. Date-time fields show their date
    // part; text fields are read as stored year-month-day.
    text.clear();
    if (!sender || sender->IsNull())
        return;
    if (isDateTimeType(sender->DataType())) {
        text = DateToText(DateStyle, DateSeparator, sender->AsDateTime().date());
        return;
    }
    const QString stored = sender->AsString();
    const QDate date = YMDToDate(stored);
    // A stored text that is no date is shown as it is rather than hidden.
    text = date.isValid() ? DateToText(DateStyle, DateSeparator, date) : stored.trimmed();
}

void TdmRadical::DateFieldSetText(TField *sender, const QString &text)
{
    if (!sender)
        return;
    if (isDateTimeType(sender->DataType())) {
        // Date-time fields are stored at midnight, and text that cannot be read as a date clears
        // them.
        const QDate date = TextToDate(text, DateStyle, DateSeparator);
        if (date.isValid())
            sender->SetAsDateTime(QDateTime(date, QTime(0, 0)));
        else
            sender->Clear();
        return;
    }
    const QString ymd = DateTextToYMD(text, DateStyle, DateSeparator);
    // Text fields get the converted year-month-day, with a "0" result stored as empty.
    sender->SetAsString(ymd == u"0" ? QString() : ymd);
}

void TdmRadical::DateFieldValidate(TField *sender)
{
    // Fail throws, so an invalid date keeps the edit from being posted.
    if (isEditing(sender) && !IsValidYMD(sender->AsString()))
        Fail(QStringLiteral("000005"));
}

void TdmRadical::DateTimeFieldGetText(TField *sender, QString &text, bool)
{
    text.clear();
    if (!sender || sender->IsNull())
        return;
    // Text fields are parsed as stored date-time text; the result is laid out by the current
    // style.
    const QDateTime value = isDateTimeType(sender->DataType())
        ? sender->AsDateTime()
        : TextToDateTime(sender->AsString().trimmed());
    text = DateTimeToText(DateStyle, DateSeparator, value);
}

void TdmRadical::MonthFieldSetText(TField *sender, const QString &text)
{
    if (sender)
        sender->SetAsString(TextToMonth(text));
}

void TdmRadical::MonthFieldValidate(TField *sender)
{
    if (!isEditing(sender) || sender->AsString().trimmed().isEmpty())
        return;
    // Non-numeric text reads as 0 and therefore fails; "13" fails too.
    const int month = sender->AsString().trimmed().toInt();
    if (month > 12 || month <= 0)
        Fail(QStringLiteral("100002"));
}

void TdmRadical::DayFieldSetText(TField *sender, const QString &text)
{
    if (sender)
        sender->SetAsString(TextToDay(text));
}

void TdmRadical::DayFieldValidate(TField *sender)
{
    if (!isEditing(sender) || sender->AsString().trimmed().isEmpty())
        return;
    const int day = sender->AsString().trimmed().toInt();
    // Only the range 1 to 31 is checked, whatever the month.
    if (day >= 32 || day <= 0)
        Fail(QStringLiteral("000005"));
}

void TdmRadical::MDFieldGetText(TField *sender, QString &text, bool)
{
    text.clear();
    if (!sender)
        return;
    const QString stored = sender->AsString().trimmed();
    if (stored.isEmpty())
        return;
    // Stored as MMDD; style 3 shows the day first, so "0315" with "/" shows "15/03".
    const QString month = stored.left(2);
    const QString day = stored.mid(2, 2);
    text = DateStyle == 3 ? day + DateSeparator + month : month + DateSeparator + day;
}

void TdmRadical::MDFieldSetText(TField *sender, const QString &text)
{
    if (!sender)
        return;
    // Without the separator in the text, or with an empty separator, the first two characters are
    // the first part and the rest is the second. For example, "15/03" in style 3 stores "0315".
    const qsizetype at = DateSeparator.isEmpty() ? -1 : text.indexOf(DateSeparator);
    const QString first = (at < 0 ? text.left(2) : text.left(at)).trimmed();
    const QString second = (at < 0 ? text.mid(2) : text.mid(at + DateSeparator.size())).trimmed();
    if (first.isEmpty() && second.isEmpty()) {
        sender->SetAsString(QString());
        return;
    }
    const QString month = DateStyle == 3 ? second : first;
    const QString day = DateStyle == 3 ? first : second;
    sender->SetAsString(ZeroPad(2, month.toInt()) + ZeroPad(2, day.toInt()));
}

void TdmRadical::MDFieldValidate(TField *sender)
{
    if (!isEditing(sender) || sender->AsString().trimmed().isEmpty())
        return;
    const QString value = sender->AsString().trimmed();
    // The check uses the current year, so "0229" passes only in leap years.
    if (value.size() != 4 || !YMDToDate(ZeroPad(4, QDate::currentDate().year()) + value).isValid())
        Fail(QStringLiteral("000005"));
}

void TdmRadical::YMFieldGetText(TField *sender, QString &text, bool)
{
    text.clear();
    if (!sender || DateStyle <= 0)
        return;
    // Stored as YYYYMM, so year and month are cut at fixed positions.
    const QString stored = sender->AsString().trimmed();
    const QString year = stored.left(4);
    const QString month = stored.mid(4, 2);
    // An empty or "0" part shows nothing.
    if (year <= u"0" || month <= u"0")
        return;
    const QString shownYear = yearText(year, DateStyle);
    if (shownYear.isEmpty())
        return;
    // For example, "202403" shows as "03/2024" in style 2 and "113/03" in style 5.
    text = DateStyle == 2 || DateStyle == 3 ? month + DateSeparator + shownYear
                                            : shownYear + DateSeparator + month;
}

void TdmRadical::YMFieldSetText(TField *sender, const QString &text)
{
    if (sender)
        sender->SetAsString(TextToYearMonth(text, DateStyle, DateSeparator));
}

void TdmRadical::YMFieldValidate(TField *sender)
{
    if (!isEditing(sender) || sender->AsString().trimmed().isEmpty())
        return;
    const QString value = sender->AsString().trimmed();
    bool yearOk = false, monthOk = false;
    const int year = value.left(4).toInt(&yearOk);
    const int month = value.mid(4, 2).toInt(&monthOk);
    // For release 7 only the month is checked; otherwise the year must lie within 1753 to 9999
    // before the month is checked, and Fail stops at the first error.
    if (isRelease7()) {
        if (value.size() < 6 || !monthOk || month < 1 || month > 12)
            Fail(QStringLiteral("100002"));
        return;
    }
    if (value.size() < 6 || !yearOk || year < 1753 || year > 9999)
        Fail(QStringLiteral("200820"));
    if (!monthOk || month < 1 || month > 12)
        Fail(QStringLiteral("100002"));
}

void TdmRadical::YearFieldGetText(TField *sender, QString &text, bool)
{
    text.clear();
    if (!sender || DateStyle <= 0)
        return;
    const QString year = sender->AsString().trimmed().left(4);
    // An empty or "0" year shows nothing.
    if (year <= u"0")
        return;
    text = yearText(year, DateStyle);
}

void TdmRadical::YearFieldSetText(TField *sender, const QString &text)
{
    if (!sender)
        return;
    const QString typed = text.trimmed();
    if (typed.isEmpty()) {
        // Clearing the text stores "0000" for styles 1 to 3 and empty text for the others.
        sender->SetAsString(DateStyle >= 1 && DateStyle <= 3 ? QStringLiteral("0000") : QString());
        return;
    }
    if (typed <= u"0") {
        sender->SetAsString(QString());
        return;
    }
    QString year = typed;
    // Styles 4 and 5 take years since the offset, so "113" stores "2024". Other styles pad the
    // typed text to four places, so "24" becomes "0024".
    if (DateStyle == 4 || DateStyle == 5) {
        bool ok = false;
        const int value = typed.toInt(&ok);
        if (!ok) {
            sender->SetAsString(QString());
            return;
        }
        year = QString::number(value + YearOffset);
    }
    sender->SetAsString(PadLeft(year, 4, QLatin1Char('0')));
}

// ---- times, percentages ------------------------------------------------------

void TdmRadical::TimeFieldGetText(TField *sender, QString &text, bool)
{
    text = sender && !sender->IsNull() ? TimeToText(sender->AsString()) : QString();
}

void TdmRadical::TimeFieldSetText(TField *sender, const QString &text)
{
    if (sender)
        sender->SetAsString(TextToTime(text));
}

void TdmRadical::TimeFieldValidate(TField *sender)
{
    // IsValidTimeText is told whether the record is being edited.
    if (sender && !IsValidTimeText(sender->AsString().trimmed(), isEditing(sender)))
        Fail(QStringLiteral("100187"));
}

void TdmRadical::SecondFldGetText(TField *sender, QString &text, bool)
{
    // The stored seconds count is formatted as text; null shows nothing.
    text = sender && !sender->IsNull() ? SecondsToTimeText(sender->AsLargeInt()) : QString();
}

// Typed "hhhh:nn:ss" (blank parts read as 0) becomes seconds. Hours may run
// to 9999, minutes and seconds must lie within 0..59: an entry such as
// 0001:75:00 is refused instead of being stored as another duration.
void TdmRadical::SecondFldSetText(TField *sender, const QString &text)
{
    if (!sender)
        return;
    const QString typed = text.trimmed();
    // "0", empty text, or only colons and blanks store 0.
    if (typed == u"0" || QString(typed).remove(QLatin1Char(':')).trimmed().isEmpty()) {
        sender->SetAsInteger(0);
        return;
    }
    const QStringList parts = typed.split(QLatin1Char(':'));
    const auto part = [&parts](int i, int width) {
        return PadLeft(parts.value(i).trimmed(), width, QLatin1Char('0'));
    };
    // Missing parts pad to zeros, so "1:30" gives 0001, 30 and 00, which is 3600 + 1800 = 5400
    // seconds. More than four hour digits fail the size check.
    const QString hours = part(0, 4), minutes = part(1, 2), seconds = part(2, 2);
    const auto digits = [](const QString &s) {
        return std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c.isDigit(); });
    };
    if (parts.size() > 3 || hours.size() != 4 || minutes.size() != 2 || seconds.size() != 2
        || !digits(hours) || !digits(minutes) || !digits(seconds) || minutes.toInt() > 59
        || seconds.toInt() > 59)
        Fail(QStringLiteral("100187"));
    // The hours are widened to 64 bits so that 9999 hours multiply without overflow.
    sender->SetAsInteger(qint64(hours.toInt()) * 3600 + minutes.toInt() * 60 + seconds.toInt());
}

void TdmRadical::PercentFieldGetText(TField *sender, QString &text, bool)
{
    // The value is passed as it is, null included.
    text = sender ? PercentToText(sender->Value()) : QString();
}

void TdmRadical::PercentFieldSetText(TField *sender, const QString &text)
{
    if (sender)
        sender->SetAsFloat(TextToPercent(text));
}

// ---- code lookups ------------------------------------------------------------

void TdmRadical::CustomerFieldSetText(TField *sender, const QString &text)
{
    // Setting SYS054 chooses how a typed customer code is stored; see lookupCode.
    lookupCode(sender, text, QStringLiteral("SYS054"), QStringLiteral("COPMA"),
               QStringLiteral("61"), QStringLiteral("62"), OleVariant());
}

void TdmRadical::ProviderFieldSetText(TField *sender, const QString &text, const QString &no)
{
    // The alternate lookup number is `no` plus one at the same width.
    lookupCode(sender, text, QStringLiteral("SYS055"), QStringLiteral("PURMA"), no, nextNumber(no),
               OleVariant());
}

void TdmRadical::CostFieldSetText(TField *sender, const QString &text, const QString &table,
                                  const QString &no, const OleVariant &keys)
{
    // An empty table or number falls back to the defaults.
    const QString number = no.isEmpty() ? QStringLiteral("66") : no;
    lookupCode(sender, text, QStringLiteral("SYS056"),
               table.isEmpty() ? QStringLiteral("ACTMA") : table, number, nextNumber(number), keys);
}

void TdmRadical::BarCodeFieldSetText(TField *sender, const QString &text, const QString &table,
                                     const QString &no, const OleVariant &keys)
{
    // Empty text clears the field. When the kind field reads "2", a hit in the first lookup window
    // stores its code, and a miss falls through. SYS053 then decides: "1" stores the converted
    // text, "2" looks up with the next number, "3" looks up with `no`, and any other value leaves
    // the field unchanged.
    if (!sender)
        return;
    if (text.isEmpty()) {
        sender->SetAsString(QString());
        return;
    }
    if (BarCodeKindField && BarCodeKindField->AsString().trimmed() == u"2" && Brokers) {
        OleVariant answer;
        Brokers->OpenLookupWindow(QStringLiteral("INVMH"), QStringLiteral("01"),
                                  OleVariant::arrayOf({ UIToSourceText(text) }), QString(), false,
                                  true, QString(), 0, QString(), QString(), QString(), answer);
        QString code;
        if (firstCell(answer, code)) {
            sender->SetAsString(code);
            return;
        }
    }
    const QString lookupTable = table.isEmpty() ? QStringLiteral("INVMB") : table;
    const QString number = no.isEmpty() ? QStringLiteral("63") : no;
    const QString setting = systemValue(QStringLiteral("SYS053"));
    if (setting == u"1")
        sender->SetAsString(UIToSourceText(text));
    else if (setting == u"2")
        storeLookedUp(sender, text, lookupTable, nextNumber(number), keys);
    else if (setting == u"3")
        storeLookedUp(sender, text, lookupTable, number, keys);
}

void TdmRadical::DOGetText(TField *sender, QString &text, bool)
{
    text = sender ? ConvertUIText(sender->AsString()) : QString();
}

void TdmRadical::DOSetText(TField *sender, const QString &text)
{
    if (sender)
        sender->SetAsString(UIToSourceText(text));
}

// Empty text, or setting "1", stores the converted text directly. Setting "2" looks up with
// alternateNo, and any other value, empty included, with `no`.
void TdmRadical::lookupCode(TField *sender, const QString &text, const QString &setting,
                            const QString &table, const QString &no, const QString &alternateNo,
                            const OleVariant &keys)
{
    if (!sender)
        return;
    const QString value = systemValue(setting);
    if (text.isEmpty() || value == u"1") {
        sender->SetAsString(UIToSourceText(text));
        return;
    }
    storeLookedUp(sender, text, table, value == u"2" ? alternateNo : no, keys);
}

void TdmRadical::storeLookedUp(TField *sender, const QString &text, const QString &table,
                               const QString &no, const OleVariant &keys)
{
    // With no keys, the typed text is the only key; an array supplies its elements, and a single
    // value is used as one key.
    QList<OleVariant> keyList = keys.isEmpty()
        ? QList<OleVariant> { OleVariant(text) }
        : (keys.isArray() ? keys.toList() : QList<OleVariant> { keys });
    for (OleVariant &key : keyList) {
        // Only string keys are converted to source text; other keys pass as they are.
        if (key.isString())
            key = OleVariant(UIToSourceText(key.toString()));
    }
    OleVariant answer;
    if (Brokers)
        Brokers->OpenLookupWindow(table, no, OleVariant::fromList(keyList), QString(), false, true,
                                  QString(), 0, QString(), QString(), QString(), answer);
    QString code;
    // Without an answer, or without Brokers, the converted typed text is stored. Focus returns to
    // the field in both cases.
    sender->SetAsString(firstCell(answer, code) ? code : UIToSourceText(text));
    sender->FocusControl();
}

// ---- helpers -----------------------------------------------------------------

QString TdmRadical::ConvertUIText(const QString &text) const
{
    const TKVForm *window = Brokers ? Brokers->OwnerWindow() : nullptr;
    // Without a window or converter, text passes unchanged; UIToSourceText does the reverse
    // conversion under the same rule.
    return window && window->KvConverter ? window->KvConverter->ConvertUIText(text) : text;
}

QString TdmRadical::UIToSourceText(const QString &text) const
{
    const TKVForm *window = Brokers ? Brokers->OwnerWindow() : nullptr;
    return window && window->KvConverter
        ? window->KvConverter->UIToSourceText(OleVariant(text)).toString()
        : text;
}

int TdmRadical::ShowMsg(const QString &kind, const QString &code, const QStringList &args)
{
    // Without Brokers nothing is shown, and the result is mrOk.
    return Brokers ? Brokers->ShowMsg(kind, code, args) : int(plat::mrOk);
}

void TdmRadical::Fail(const QString &code)
{
    ShowMsg(QStringLiteral("E"), code);
    // Every call throws, so the caller's next lines never run after a failed check.
    throw plat::EAbort();
}

QString TdmRadical::systemValue(const QString &name) const
{
    // Without Brokers the value stays empty, which lookupCode treats as neither "1" nor "2".
    QString value;
    if (Brokers)
        Brokers->GetSystemValue(name, value);
    return value.trimmed();
}

} // namespace zami
