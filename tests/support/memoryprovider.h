#pragma once

#include "platform/data/provider.h"

#include <QHash>
#include <QList>
#include <QStringList>

namespace zt {

//! A provider over rows held in memory, standing in for an application
//! server in tests. Changes find their row by KeyFields and are refused
//! when the row no longer holds the original values (another user changed
//! it). A dataset-field
//! column holds the detail rows (an array of row arrays); a record and its
//! details are applied together or, when any of them is refused, not at all.
class MemoryProvider : public plat::IAppServerProvider
{
public:
    MemoryProvider(QList<plat::TFieldDef> fields, QStringList keyFields);

    QList<plat::TFieldDef> Fields;
    QStringList KeyFields;
    //! Key fields of the detail records, by the dataset field's name.
    QHash<QString, QStringList> DetailKeyFields;
    QList<QList<plat::OleVariant>> Rows;
    //! The data request of the last restart.
    plat::OleVariant LastRequest;
    //! GetRecords fails (EDatabaseError) once this many packets were sent; -1 never.
    int FailAfterPackets = -1;
    //! A column the provider counts itself, as the application server counts
    //! FLAG: an applied change stores the original value + 1 (1 for a new
    //! record) whatever was sent, and reports the stored value back.
    QString CounterField;

    plat::TDataPacket GetRecords(int count, const plat::OleVariant &request, bool restart) override;
    plat::TApplyResult ApplyUpdates(const QList<plat::TDeltaRecord> &delta, int maxErrors) override;

private:
    struct Table;
    bool ApplyRecord(const Table &table, QList<QList<plat::OleVariant>> &rows,
                     const plat::TDeltaRecord &d, int &index, plat::TApplyResult &result) const;
    qsizetype m_cursor = 0;
    int m_packets = 0;
};

} // namespace zt
