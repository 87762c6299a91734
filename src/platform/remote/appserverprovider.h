#pragma once

#include "platform/remote/automation.h"
#include "platform/data/provider.h"

#include <memory>

namespace plat {

//! A provider of an application server reached by automation: the
//! server's AS_DataRequest, AS_GetRecords and AS_ApplyUpdates members with
//! the packets, deltas and reconcile errors in their wire form; a record's
//! detail changes travel with it.
class TAppServerProvider : public IAppServerProvider
{
public:
    TAppServerProvider(std::shared_ptr<AutomationObject> server, QString providerName);

    //! Failures of the server come back as EDatabaseError.
    TDataPacket GetRecords(int count, const OleVariant &request, bool restart) override;
    //! Needs the columns of a packet fetched before; EDatabaseError otherwise.
    TApplyResult ApplyUpdates(const QList<TDeltaRecord> &delta, int maxErrors) override;

private:
    OleVariant Call(const char *member, QList<OleVariant> &args);

    std::shared_ptr<AutomationObject> m_server;
    QString m_providerName;
    QList<TFieldDef> m_fields;
};

} // namespace plat
