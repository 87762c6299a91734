#pragma once

#include "platform/data/datapacket.h"

// The rows a provider sends, in the form that crosses the automation and
// wire layers: array [ "ZDP1", fields, rows, more ]
//   fields  the field definitions (datapacket.h);
//   rows    array of rows, each an array of values in field order; the value
//           of a nested dataset field is that detail's rows array;
//   more    true when the provider holds further rows of the same request,
//           that is, the packet is not the end of the data (eof).

namespace plat {

struct WirePacket
{
    QList<PacketField> fields;
    QList<PacketRow> rows;
    //! The provider holds no further rows of this request.
    bool eof = true;

    //! Index of a field by name (any letter case); -1 when absent.
    int fieldIndex(const QString &name) const;
    OleVariant toVariant() const &;
    //! As toVariant, taking the rows over.
    OleVariant toVariant() &&;
    //! EConvertError for a variant that is no data packet.
    static WirePacket fromVariant(const OleVariant &packet);
    //! The variant of a packet whose rows are variants already, each made
    //! by OleVariant::fromList: lets a server build rows where it reads them.
    static OleVariant toVariant(const QList<PacketField> &fields, QList<OleVariant> &&rows,
                                bool eof);
};

} // namespace plat
