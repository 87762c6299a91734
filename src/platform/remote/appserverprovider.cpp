/*
 * Adapts an application server reached by automation to the provider interface. GetRecords calls
 * the server's members, parses the answer into a WirePacket and turns its field kinds into field
 * definitions, which it keeps. ApplyUpdates uses those kept definitions to send a delta whose
 * columns and nested details line up with them. It then maps the reconcile answer into an apply
 * result. Failures of the server and of parsing reach callers as EDatabaseError.
 */
#include "platform/remote/appserverprovider.h"

#include "platform/data/wirepacket.h"

namespace plat {

namespace {

// A kind outside the listed enumerators falls out of the switch and throws.
TFieldType fieldType(FieldKind kind)
{
    switch (kind) {
    case FieldKind::String:
        return ftString;
    case FieldKind::Integer:
        return ftInteger;
    case FieldKind::Float:
        return ftFloat;
    case FieldKind::Currency:
        return ftCurrency;
    case FieldKind::Boolean:
        return ftBoolean;
    case FieldKind::Date:
        return ftDate;
    case FieldKind::DateTime:
        return ftDateTime;
    case FieldKind::Memo:
        return ftMemo;
    case FieldKind::LargeInt:
        return ftLargeint;
    case FieldKind::DataSet:
        return ftDataSet;
    }
    throw EDatabaseError(
        QStringLiteral("The data packet holds a field of unknown kind %1").arg(int(kind)));
}

// Several types share one kind, so a round trip loses detail: ftTime returns as ftDateTime, ftBlob
// as ftMemo, and any unlisted type as a string.
FieldKind fieldKind(TFieldType type)
{
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
        return FieldKind::Integer;
    case ftLargeint:
        return FieldKind::LargeInt;
    case ftFloat:
        return FieldKind::Float;
    case ftCurrency:
    case ftBCD:
        return FieldKind::Currency;
    case ftBoolean:
        return FieldKind::Boolean;
    case ftDate:
        return FieldKind::Date;
    case ftTime:
    case ftDateTime:
        return FieldKind::DateTime;
    case ftMemo:
    case ftBlob:
    case ftBytes:
        return FieldKind::Memo;
    case ftDataSet:
        return FieldKind::DataSet;
    default:
        return FieldKind::String;
    }
}

// Recurses into child fields so that nested dataset definitions keep their structure.
QList<TFieldDef> fieldDefs(const QList<PacketField> &fields)
{
    QList<TFieldDef> defs;
    for (const PacketField &f : fields)
        defs.append(
            TFieldDef(f.name, fieldType(f.kind), f.size, f.required, fieldDefs(f.children)));
    return defs;
}

QList<PacketField> packetFields(const QList<TFieldDef> &defs)
{
    QList<PacketField> fields;
    for (const TFieldDef &d : defs) {
        PacketField f;
        f.name = d.Name;
        f.kind = fieldKind(d.DataType);
        // Dataset fields are sent with size 0, whatever size their definition holds.
        f.size = d.DataType == ftDataSet ? 0 : d.Size;
        f.required = d.Required;
        f.children = packetFields(d.ChildDefs);
        fields.append(f);
    }
    return fields;
}

// defs are the column definitions at this nesting level. Detail changes recurse with the child
// definitions of their column.
QList<DeltaChange> wireChanges(const QList<TDeltaRecord> &delta, const QList<TFieldDef> &defs)
{
    QList<DeltaChange> changes;
    for (const TDeltaRecord &d : delta) {
        DeltaChange change;
        switch (d.Kind) {
        case ukInsert:
            change.kind = ChangeKind::Insert;
            change.current = d.Values;
            break;
        case ukDelete:
            change.kind = ChangeKind::Delete;
            change.original = d.Original;
            break;
        case ukModify:
            change.kind = ChangeKind::Modify;
            change.original = d.Original;
            // Only what changed; Empty leaves a column as it is (all Empty
            // for a record that only carries its details).
            for (qsizetype c = 0; c < d.Values.size(); ++c) {
                // For example, original (1, "A", 5) with values (1, "B", 5) is sent as (Empty,
                // "B", Empty).
                const OleVariant &value = d.Values.at(c);
                change.current.append(value == d.Original.value(c) ? OleVariant() : value);
            }
            break;
        }
        change.previousError = d.PreviousError;
        for (qsizetype c = 0; c < d.Details.size(); ++c) {
            // An empty detail list still takes its slot, so details stay indexed by column.
            if (d.Details.at(c).isEmpty()) {
                change.details.append(QList<DeltaChange>());
                continue;
            }
            // Detail changes are accepted only on a dataset column whose definition is known.
            if (c >= defs.size() || defs.at(c).DataType != ftDataSet)
                throw EDatabaseError(
                    QStringLiteral("Detail changes for a column that holds no detail records"));
            change.details.append(wireChanges(d.Details.at(c), defs.at(c).ChildDefs));
        }
        changes.append(change);
    }
    return changes;
}

} // namespace

TAppServerProvider::TAppServerProvider(std::shared_ptr<AutomationObject> server,
                                       QString providerName)
    : m_server(std::move(server))
    , m_providerName(std::move(providerName))
{ }

// Any other Exception keeps only its message. Anything not caught here passes through unchanged.
OleVariant TAppServerProvider::Call(const char *member, QList<OleVariant> &args)
{
    if (!m_server)
        throw EDatabaseError(
            QStringLiteral("The provider %1 has no application server").arg(m_providerName));
    try {
        return m_server->invoke(QLatin1String(member), args);
    } catch (const EDatabaseError &) {
        throw;
    } catch (const Exception &e) {
        throw EDatabaseError(e.message());
    }
}

TDataPacket TAppServerProvider::GetRecords(int count, const OleVariant &request, bool restart)
{
    // A restarted fetch first sends its request to the server; a blank request skips this step.
    if (restart && !request.isBlank()) {
        QList<OleVariant> args { OleVariant(m_providerName), request };
        Call("AS_DataRequest", args);
    }
    OleVariant recsOut;
    OleVariant params;
    OleVariant ownerData;
    // The arguments are the provider name, the row count, the restart flag as 1 or 0, an empty
    // string and three by-reference slots. The slots are not read afterwards.
    QList<OleVariant> args { OleVariant(m_providerName),  OleVariant(count),
                             OleVariant::byRef(recsOut),  OleVariant(restart ? 1 : 0),
                             OleVariant(QString()),       OleVariant::byRef(params),
                             OleVariant::byRef(ownerData) };
    const OleVariant result = Call("AS_GetRecords", args);
    WirePacket wire;
    try {
        wire = WirePacket::fromVariant(result);
    } catch (const Exception &e) {
        throw EDatabaseError(QStringLiteral("The provider %1 sent no data packet: %2")
                                 .arg(m_providerName, e.message()));
    }
    TDataPacket packet;
    packet.Fields = fieldDefs(wire.fields);
    packet.Rows = wire.rows;
    packet.Eof = wire.eof;
    // Kept for ApplyUpdates, which sends deltas against the columns last fetched.
    m_fields = packet.Fields;
    return packet;
}

TApplyResult TAppServerProvider::ApplyUpdates(const QList<TDeltaRecord> &delta, int maxErrors)
{
    // Without a fetched packet there is no column layout to describe the delta with.
    if (m_fields.isEmpty())
        throw EDatabaseError(
            QStringLiteral("The provider %1 sent no records to change").arg(m_providerName));
    Delta wire;
    wire.fields = packetFields(m_fields);
    wire.changes = wireChanges(delta, m_fields);
    int errorCount = 0;
    OleVariant errorOut(0);
    OleVariant ownerData;
    QList<OleVariant> args { OleVariant(m_providerName), wire.toVariant(), OleVariant(maxErrors),
                             OleVariant::byRef(errorOut), OleVariant::byRef(ownerData) };
    const OleVariant result = Call("AS_ApplyUpdates", args);
    // A blank error count counts as no errors.
    errorCount = errorOut.isBlank() ? 0 : errorOut.toInt();
    ReconcileErrors errors;
    try {
        errors = ReconcileErrors::fromVariant(result);
    } catch (const Exception &e) {
        throw EDatabaseError(QStringLiteral("The provider %1 answered no reconcile errors: %2")
                                 .arg(m_providerName, e.message()));
    }
    TApplyResult applied;
    for (const ReconcileEntry &e : errors.entries) {
        // The provider's current record comes in the order of the fields sent.
        QMap<QString, OleVariant> current;
        // Values past the last sent field are dropped. Field names are upper-cased to serve as map
        // keys.
        for (int i = 0; i < e.currentValues.size() && i < wire.fields.size(); ++i)
            current.insert(wire.fields[i].name.toUpper(), e.currentValues[i]);
        applied.Errors.append(
            { e.changeIndex, e.message, int(e.code), e.context, e.previousError, current });
    }
    // A negative maxErrors never reports a rollback. Otherwise a rollback is reported when the
    // server's error count exceeds the limit.
    applied.RolledBack = maxErrors >= 0 && errorCount > maxErrors;
    for (const AppliedEntry &a : errors.applied)
        applied.Stored.append({ a.changeIndex, a.values });
    return applied;
}

} // namespace plat
