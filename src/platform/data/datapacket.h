#pragma once

#include "platform/core/olevariant.h"

#include <QList>
#include <QString>

// What providers and client datasets exchange, as plain variants so that it
// crosses the automation and wire layers like any other argument. The rows
// a provider sends travel as a WirePacket (wirepacket.h).
//
// Fields: array of field definitions, each
//           [ name, kind (FieldKind), size, flags (1 required, 2 key), children ]
//           where children is an array of field definitions for a nested
//           dataset field and Empty otherwise.
// Delta: array [ "ZDL1", fields, changes ]
//   changes array of [ kind (ChangeKind), original values, new values, previous error
//           (, details) ]
//           original values: the record as it was fetched (Empty for an insert);
//           new values: for a modify only the changed fields, Empty meaning
//           unchanged (Null sets a field to null; a modify whose new values are
//           all Empty only carries its details); the whole record for an
//           insert; Empty for a delete. previous error: the error code this
//           change got from an earlier apply, 0 for none. details (optional,
//           left out when there are none, so a four-item change reads as
//           before): an array with one item per field, Empty or, for a nested
//           dataset field, the changes of its detail records in this same form
//           over that field's children. A record and its details are one unit.
//   A change's index (in reconcile errors) counts the changes in order, each
//   followed by its details, field by field, depth first.
// Reconcile errors: array [ "ZRE1", entries (, applied) ]
//   entries array of [ change index, kind, message, context, error code,
//           previous error, current values ] where context names the table
//           and key, and current values are the record as the server holds
//           it now (Empty when it no longer exists).
//   applied (optional, left out when empty, so a two-item list reads as
//           before): array of [ change index, values ] for the changes the
//           server applied storing values other than those sent (a counter
//           it advanced); values in field order, Empty where the stored value
//           is the one sent.

namespace plat {

//! Field kinds of a packet.
enum class FieldKind : int {
    String = 1,
    Integer = 2,
    Float = 3,
    Currency = 4,
    Boolean = 5,
    Date = 6,
    DateTime = 7,
    Memo = 8,
    LargeInt = 9,
    DataSet = 10,
};

struct PacketField
{
    QString name;
    FieldKind kind = FieldKind::String;
    //! Bytes of a string field in the data code page; 0 otherwise.
    int size = 0;
    bool required = false;
    bool key = false;
    //! Fields of a nested dataset field.
    QList<PacketField> children;
};

using PacketRow = QList<OleVariant>;

//! Field definitions in their variant form, and back (EConvertError when malformed).
OleVariant packetFieldsToVariant(const QList<PacketField> &fields);
QList<PacketField> packetFieldsFromVariant(const OleVariant &fields);
//! Index of a field by name (any letter case); -1 when absent.
int packetFieldIndex(const QList<PacketField> &fields, const QString &name);

enum class ChangeKind : int { Insert = 1, Modify = 2, Delete = 3 };

struct DeltaChange
{
    ChangeKind kind = ChangeKind::Modify;
    PacketRow original;
    PacketRow current;
    int previousError = 0;
    //! Per field: the changes of the detail records of a nested dataset
    //! field; empty (or shorter than the fields) when there are none.
    QList<QList<DeltaChange>> details;

    //! Whether any detail changes travel with this change.
    bool hasDetails() const;
};

//! Changes counted as reconcile indexes count them (details included).
int deltaChangeCount(const QList<DeltaChange> &changes);

struct Delta
{
    QList<PacketField> fields;
    QList<DeltaChange> changes;

    int fieldIndex(const QString &name) const;
    OleVariant toVariant() const;
    //! EConvertError for a variant that is no delta.
    static Delta fromVariant(const OleVariant &delta);
};

//! Error codes of refused changes.
enum class ReconcileCode : int {
    //! The record was changed by someone else since it was fetched.
    Changed = 1,
    //! The record no longer exists.
    Missing = 2,
    //! Another record has the same key.
    DuplicateKey = 3,
    //! The change itself is not valid (unknown field, bad value, missing key).
    Invalid = 4,
    //! The database refused it for another reason.
    Failed = 5,
};

struct ReconcileEntry
{
    int changeIndex = 0;
    ChangeKind kind = ChangeKind::Modify;
    QString message;
    QString context;
    ReconcileCode code = ReconcileCode::Failed;
    int previousError = 0;
    //! The record as the server holds it now; empty when it does not exist.
    PacketRow currentValues;
};

//! A change the server applied storing values other than those it was sent.
struct AppliedEntry
{
    int changeIndex = 0;
    //! Per field: the stored value, or Empty where it is the one sent.
    PacketRow values;
};

//! The answer of an apply: the refused changes, and what the server stored
//! itself for the changes it applied.
struct ReconcileErrors
{
    QList<ReconcileEntry> entries;
    QList<AppliedEntry> applied;

    OleVariant toVariant() const;
    static ReconcileErrors fromVariant(const OleVariant &errors);
};

} // namespace plat
