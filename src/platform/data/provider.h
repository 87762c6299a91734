#pragma once

#include "platform/core/olevariant.h"
#include "platform/data/field.h"

#include <QList>
#include <QMap>
#include <QStringList>

namespace plat {

//! Records a provider sends: the column descriptions, rows of values in
//! that order, and whether the provider has no more records.
struct TDataPacket
{
    QList<TFieldDef> Fields;
    QList<QList<OleVariant>> Rows;
    bool Eof = false;
};

enum TUpdateKind { ukModify, ukInsert, ukDelete };

//! One change of a change log: the record as it is now and, for a change
//! or a deletion, as it was fetched. A record travels with the changes of
//! its nested detail records as one unit; a record that is itself unchanged
//! but whose details changed is sent as Unchanged (Values equal Original).
struct TDeltaRecord
{
    TUpdateKind Kind = ukModify;
    //! The record only carries its details' changes.
    bool Unchanged = false;
    QList<OleVariant> Values;
    QList<OleVariant> Original;
    //! Per column of the record: for a dataset-field column, the changes of
    //! the records nested in it; empty when no details changed.
    QList<QList<TDeltaRecord>> Details;
    //! The error code an earlier apply refused this change with; 0 for none.
    int PreviousError = 0;
};

//! Records of a delta counted as reconcile errors count them: each record,
//! then its details (column by column) right after it.
int DeltaRecordCount(const QList<TDeltaRecord> &delta);

//! A change the provider refused; Index counts into the delta as
//! DeltaRecordCount does.
struct TReconcileError
{
    int Index = 0;
    QString Message;
    int ErrorCode = 0;
    //! Where the provider met it (its table and the record's key).
    QString Context;
    //! The change's PreviousError as the provider received it.
    int PreviousError = 0;
    //! The record as the provider holds it now, by upper-case field name;
    //! empty when it sent none (the record is gone, or it does not say).
    QMap<QString, OleVariant> CurrentValues;
};

//! Values a provider stored itself for a change it applied (a counter it
//! advanced); Index counts into the delta as DeltaRecordCount does.
struct TStoredValues
{
    int Index = 0;
    //! Per column of the record: the stored value, or Empty where it is the one sent.
    QList<OleVariant> Values;
};

//! What an apply did: every refused change; when more than the allowed
//! number were refused, nothing was applied (RolledBack). Stored: what the
//! provider stored in place of the values sent, for changes it applied;
//! the records take those values over.
struct TApplyResult
{
    QList<TReconcileError> Errors;
    bool RolledBack = false;
    QList<TStoredValues> Stored;
};

//! The server side of a client dataset.
class IAppServerProvider
{
public:
    virtual ~IAppServerProvider() = default;
    //! The next `count` records (all for -1); `restart` begins a new cursor
    //! with the data request (an array [WHERE text, ORDER BY text]).
    virtual TDataPacket GetRecords(int count, const OleVariant &request, bool restart) = 0;
    //! Applies the changes in one transaction; more than `maxErrors`
    //! refusals (-1: any number) roll all of them back.
    virtual TApplyResult ApplyUpdates(const QList<TDeltaRecord> &delta, int maxErrors) = 0;
};

//! An application server as a client dataset sees it: providers by name.
class IRemoteServer
{
public:
    virtual ~IRemoteServer() = default;
    //! The provider of that name (ignoring case); null when there is none.
    virtual IAppServerProvider *GetProvider(const QString &name) = 0;
};

} // namespace plat
