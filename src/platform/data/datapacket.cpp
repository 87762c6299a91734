/*
 * Converts packet field lists, deltas and reconcile results to and from nested one-dimensional
 * OleVariant arrays. A delta is [tag, fields, changes], and a reconcile result is [tag, entries]
 * or [tag, entries, applied]; on reading, the first item must equal the tag string. Readers check
 * array shape and item counts and throw EConvertError on any mismatch. Detail changes nest per
 * dataset-field column, and each level is decoded against that column's child field definitions.
 */
#include "platform/data/datapacket.h"

#include <algorithm>
#include <span>

namespace plat {

namespace {

const char *const DeltaTag = "ZDL1";
const char *const ReconcileTag = "ZRE1";

std::span<const OleVariant> elementsOf(const OleVariant &v, const char *what)
{
    // Only one-dimensional arrays are accepted; a scalar, Empty or a multi-dimensional array
    // throws, naming what was expected.
    if (!v.isArray() || v.dimCount() != 1)
        throw EConvertError(
            QStringLiteral("Malformed %1: an array was expected").arg(QLatin1String(what)));
    return v.elements();
}

QList<OleVariant> listOf(const OleVariant &v, const char *what)
{
    const std::span<const OleVariant> elements = elementsOf(v, what);
    return QList<OleVariant>(elements.begin(), elements.end());
}

QList<OleVariant> tagged(const OleVariant &v, const char *tag, int size, const char *what)
{
    const QList<OleVariant> parts = listOf(v, what);
    // The size check runs first, so parts[0] is read only from a list of the expected length.
    if (parts.size() != size || parts[0].toString() != QLatin1String(tag))
        throw EConvertError(QStringLiteral("Not a %1").arg(QLatin1String(what)));
    return parts;
}

OleVariant rowOrEmpty(const PacketRow &row)
{
    // An empty row travels as Empty, and rowFrom reads Empty back as an empty row, so on the wire
    // no row and a row with no values are the same.
    return row.isEmpty() ? OleVariant() : OleVariant::fromList(row);
}

PacketRow rowFrom(const OleVariant &v)
{
    return v.isBlank() ? PacketRow() : listOf(v, "row");
}

} // namespace

OleVariant packetFieldsToVariant(const QList<PacketField> &fields)
{
    QList<OleVariant> list;
    for (const PacketField &f : fields) {
        // Each field is [name, kind, size, flags, children]. Flags bit 1 is required and bit 2 is
        // key, so a required key field sends 3; children are Empty for a field without them.
        list.append(OleVariant::arrayOf(
            { f.name, int(f.kind), f.size, int((f.required ? 1 : 0) | (f.key ? 2 : 0)),
              f.children.isEmpty() ? OleVariant() : packetFieldsToVariant(f.children) }));
    }
    return OleVariant::fromList(list);
}

QList<PacketField> packetFieldsFromVariant(const OleVariant &v)
{
    QList<PacketField> fields;
    for (const OleVariant &item : listOf(v, "field list")) {
        const QList<OleVariant> parts = listOf(item, "field definition");
        if (parts.size() != 5)
            throw EConvertError(QStringLiteral("Malformed field definition: five items expected"));
        PacketField f;
        f.name = parts[0].toString();
        f.kind = FieldKind(parts[1].toInt());
        f.size = parts[2].toInt();
        const int flags = parts[3].toInt();
        f.required = flags & 1;
        f.key = flags & 2;
        // Child definitions decode recursively with the same checks.
        if (!parts[4].isBlank())
            f.children = packetFieldsFromVariant(parts[4]);
        fields.append(f);
    }
    return fields;
}

int packetFieldIndex(const QList<PacketField> &fields, const QString &name)
{
    for (int i = 0; i < fields.size(); ++i) {
        // Names compare ignoring case; the first match wins, and -1 means none.
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int Delta::fieldIndex(const QString &name) const
{
    return packetFieldIndex(fields, name);
}

bool DeltaChange::hasDetails() const
{
    // True when any column holds at least one detail change; a details list of only empty slots
    // counts as none.
    return std::any_of(details.cbegin(), details.cend(),
                       [](const QList<DeltaChange> &d) { return !d.isEmpty(); });
}

// Counts the changes and all their nested details: one change with two detail changes, each
// holding one more, gives 5.
int deltaChangeCount(const QList<DeltaChange> &changes)
{
    int count = 0;
    for (const DeltaChange &c : changes) {
        ++count;
        for (const QList<DeltaChange> &d : c.details)
            count += deltaChangeCount(d);
    }
    return count;
}

namespace {

OleVariant changesToVariant(const QList<DeltaChange> &changes)
{
    QList<OleVariant> list;
    for (const DeltaChange &c : changes) {
        // A change is [kind, original, current, previousError], with a fifth item only when it has
        // details.
        QList<OleVariant> item { int(c.kind), rowOrEmpty(c.original), rowOrEmpty(c.current),
                                 c.previousError };
        if (c.hasDetails()) {
            QList<OleVariant> perField;
            for (const QList<DeltaChange> &d : c.details)
                perField.append(d.isEmpty() ? OleVariant() : changesToVariant(d));
            item.append(OleVariant::fromList(perField));
        }
        list.append(OleVariant::fromList(item));
    }
    return OleVariant::fromList(list);
}

QList<DeltaChange> changesFromVariant(const OleVariant &v, const QList<PacketField> &fields)
{
    QList<DeltaChange> changes;
    for (const OleVariant &item : listOf(v, "change list")) {
        const QList<OleVariant> c = listOf(item, "change");
        if (c.size() != 4 && c.size() != 5)
            throw EConvertError(QStringLiteral("Malformed change: four or five items expected"));
        DeltaChange change;
        const int kind = c[0].toInt();
        // Only kinds 1 to 3 are accepted.
        if (kind < 1 || kind > 3)
            throw EConvertError(QStringLiteral("Malformed change: unknown kind %1").arg(kind));
        change.kind = ChangeKind(kind);
        change.original = rowFrom(c[1]);
        change.current = rowFrom(c[2]);
        change.previousError = c[3].toInt();
        for (const PacketRow *r : { &change.original, &change.current }) {
            // A present row must hold one value per field. An empty one, Empty on the wire, is
            // allowed on either side.
            if (!r->isEmpty() && r->size() != fields.size())
                throw EConvertError(QStringLiteral("Malformed change: %1 values for %2 fields")
                                        .arg(r->size())
                                        .arg(fields.size()));
        }
        if (c.size() == 5 && !c[4].isBlank()) {
            const QList<OleVariant> perField = listOf(c[4], "detail list");
            // The detail list may be shorter than the field list but not longer, which keeps
            // fields[f] in range.
            if (perField.size() > fields.size())
                throw EConvertError(
                    QStringLiteral("Malformed change: details for %1 fields, %2 fields known")
                        .arg(perField.size())
                        .arg(fields.size()));
            for (qsizetype f = 0; f < perField.size(); ++f) {
                if (perField[f].isBlank()) {
                    change.details.append(QList<DeltaChange>());
                    continue;
                }
                // Details are accepted only under dataset fields and are decoded against that
                // field's children.
                if (fields[f].kind != FieldKind::DataSet)
                    throw EConvertError(
                        QStringLiteral("Malformed change: field %1 holds no detail records")
                            .arg(fields[f].name));
                change.details.append(changesFromVariant(perField[f], fields[f].children));
            }
        }
        changes.append(std::move(change));
    }
    return changes;
}

} // namespace

OleVariant Delta::toVariant() const
{
    return OleVariant::arrayOf(
        { DeltaTag, packetFieldsToVariant(fields), changesToVariant(changes) });
}

Delta Delta::fromVariant(const OleVariant &delta)
{
    const QList<OleVariant> parts = tagged(delta, DeltaTag, 3, "delta");
    Delta d;
    d.fields = packetFieldsFromVariant(parts[1]);
    d.changes = changesFromVariant(parts[2], d.fields);
    return d;
}

OleVariant ReconcileErrors::toVariant() const
{
    QList<OleVariant> list;
    for (const ReconcileEntry &e : entries) {
        // An entry is [changeIndex, kind, message, context, code, previousError, currentValues].
        list.append(
            OleVariant::arrayOf({ e.changeIndex, int(e.kind), e.message, e.context, int(e.code),
                                  e.previousError, rowOrEmpty(e.currentValues) }));
    }
    if (applied.isEmpty())
        return OleVariant::arrayOf({ ReconcileTag, OleVariant::fromList(list) });
    QList<OleVariant> stored;
    for (const AppliedEntry &a : applied)
        stored.append(OleVariant::arrayOf({ a.changeIndex, OleVariant::fromList(a.values) }));
    return OleVariant::arrayOf(
        { ReconcileTag, OleVariant::fromList(list), OleVariant::fromList(stored) });
}

ReconcileErrors ReconcileErrors::fromVariant(const OleVariant &errors)
{
    // The list of applied changes is left out when there are none.
    const QList<OleVariant> parts = listOf(errors, "reconcile error list");
    // The tag is read only after the count check has ensured at least two items.
    if ((parts.size() != 2 && parts.size() != 3)
        || parts[0].toString() != QLatin1String(ReconcileTag))
        throw EConvertError(QStringLiteral("Not a reconcile error list"));
    ReconcileErrors r;
    for (const OleVariant &item : listOf(parts[1], "reconcile entry list")) {
        const QList<OleVariant> e = listOf(item, "reconcile entry");
        if (e.size() != 7)
            throw EConvertError(QStringLiteral("Malformed reconcile entry: seven items expected"));
        ReconcileEntry entry;
        entry.changeIndex = e[0].toInt();
        entry.kind = ChangeKind(e[1].toInt());
        entry.message = e[2].toString();
        entry.context = e[3].toString();
        entry.code = ReconcileCode(e[4].toInt());
        entry.previousError = e[5].toInt();
        entry.currentValues = rowFrom(e[6]);
        r.entries.append(std::move(entry));
    }
    // A two-item list leaves applied empty.
    if (parts.size() < 3)
        return r;
    for (const OleVariant &item : listOf(parts[2], "applied change list")) {
        const QList<OleVariant> a = listOf(item, "applied change");
        if (a.size() != 2)
            throw EConvertError(QStringLiteral("Malformed applied change: two items expected"));
        r.applied.append({ a[0].toInt(), listOf(a[1], "applied values") });
    }
    return r;
}

} // namespace plat
