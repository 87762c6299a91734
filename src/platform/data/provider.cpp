/*
 * Counts the records of a change log the way reconcile-error indexes count them, nested details
 * included.
 */
#include "platform/data/provider.h"

namespace plat {

int DeltaRecordCount(const QList<TDeltaRecord> &delta)
{
    int count = 0;
    for (const TDeltaRecord &d : delta) {
        ++count;
        // Each dataset-field column's detail changes count recursively, so one record with two
        // changed details counts 3.
        for (const QList<TDeltaRecord> &details : d.Details)
            count += DeltaRecordCount(details);
    }
    return count;
}

} // namespace plat
