/*
 * Converts a WirePacket to and from its automation variant: an array of the tag, the field
 * definitions, the rows and a flag saying more rows follow. fromVariant checks the shape strictly
 * and throws EConvertError at the first mismatch. Both directions store eof as the negation of
 * that flag.
 */
#include "platform/data/wirepacket.h"

#include <span>

namespace plat {

namespace {

const char *const PacketTag = "ZDP1";

// Accepts only one-dimensional arrays. The text in what names the part in the error message.
std::span<const OleVariant> elementsOf(const OleVariant &v, const char *what)
{
    if (!v.isArray() || v.dimCount() != 1)
        throw EConvertError(
            QStringLiteral("Malformed %1: an array was expected").arg(QLatin1String(what)));
    return v.elements();
}

} // namespace

int WirePacket::fieldIndex(const QString &name) const
{
    return packetFieldIndex(fields, name);
}

OleVariant WirePacket::toVariant() const &
{
    QList<OleVariant> list;
    list.reserve(rows.size());
    for (const PacketRow &r : rows)
        list.append(OleVariant::fromList(r));
    return toVariant(fields, std::move(list), eof);
}

// Moves each row into its variant and then empties rows, so no row values are copied.
OleVariant WirePacket::toVariant() &&
{
    QList<OleVariant> list;
    list.reserve(rows.size());
    for (PacketRow &r : rows)
        list.append(OleVariant::fromList(std::move(r)));
    rows.clear();
    return toVariant(fields, std::move(list), eof);
}

OleVariant WirePacket::toVariant(const QList<PacketField> &fields, QList<OleVariant> &&rows,
                                 bool eof)
{
    return OleVariant::arrayOf(
        { PacketTag, packetFieldsToVariant(fields), OleVariant::fromList(std::move(rows)), !eof });
}

WirePacket WirePacket::fromVariant(const OleVariant &packet)
{
    const std::span<const OleVariant> parts = elementsOf(packet, "data packet");
    // There must be exactly four parts with the tag first; anything else is rejected as not a
    // packet.
    if (parts.size() != 4 || parts[0].toString() != QLatin1String(PacketTag))
        throw EConvertError(QStringLiteral("Not a data packet"));
    WirePacket p;
    p.fields = packetFieldsFromVariant(parts[1]);
    const std::span<const OleVariant> rows = elementsOf(parts[2], "row list");
    p.rows.reserve(qsizetype(rows.size()));
    for (const OleVariant &r : rows) {
        const std::span<const OleVariant> row = elementsOf(r, "row");
        // Every row must hold one value per field, so 3 fields with a 2-value row throw.
        if (qsizetype(row.size()) != p.fields.size())
            throw EConvertError(
                QStringLiteral("Malformed data packet: a row has %1 values for %2 fields")
                    .arg(row.size())
                    .arg(p.fields.size()));
        p.rows.append(PacketRow(row.begin(), row.end()));
    }
    // The wire flag means more rows follow, so eof is its negation.
    p.eof = !parts[3].toBool();
    return p;
}

} // namespace plat
