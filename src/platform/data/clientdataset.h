#pragma once

#include "platform/data/dataset.h"
#include "platform/data/provider.h"

#include <QMap>
#include <QPointer>

namespace plat {

//! A reconcile error as OnReconcileError receives it.
class EReconcileError : public EDatabaseError
{
public:
    EReconcileError(QString message, int errorCode, QString context = {}, int previousError = 0,
                    QMap<QString, OleVariant> currentValues = {})
        : EDatabaseError(std::move(message))
        , m_errorCode(errorCode)
        , m_context(std::move(context))
        , m_previousError(previousError)
        , m_currentValues(std::move(currentValues))
    { }
    int ErrorCode() const { return m_errorCode; }
    //! Where the provider met the error: its table and the record's key.
    const QString &Context() const { return m_context; }
    //! The code an earlier apply refused the same change with; 0 the first time.
    int PreviousError() const { return m_previousError; }
    //! A field of the record as the provider holds it now (any letter
    //! case); Empty when the provider sent none.
    OleVariant CurrentValue(const QString &fieldName) const
    {
        return m_currentValues.value(fieldName.toUpper());
    }
    const char *className() const override { return "EReconcileError"; }

private:
    int m_errorCode;
    QString m_context;
    int m_previousError;
    QMap<QString, OleVariant> m_currentValues;
};

//! What to do with a refused change: keep it in the log (skip), stop
//! reporting (abort), or undo it (cancel).
enum TReconcileAction { raSkip, raAbort, raMerge, raCorrect, raCancel, raRefresh };

class TClientDataSet;
//! OnReconcileError (dataset, error, kind of change, action to take).
using TReconcileErrorEvent
    = Event<TClientDataSet *, const EReconcileError &, TUpdateKind, TReconcileAction &>;

//! A dataset whose records come from a provider in packets and whose
//! changes go back to it. Detail records arrive in the dataset-field cells
//! of their master and go back with it as one unit. During
//! OnReconcileError the refused record is current, in the dataset it
//! belongs to (a nested one for a detail), which the handler receives.
class TClientDataSet : public TDataSet
{
    Q_OBJECT
    Q_PROPERTY(QString ProviderName READ ProviderName WRITE SetProviderName)
    Q_PROPERTY(QObject *RemoteServer READ RemoteServerComponent WRITE SetRemoteServerComponent)
    Q_PROPERTY(int PacketRecords READ PacketRecords WRITE SetPacketRecords)
    Q_PROPERTY(bool FetchOnDemand READ FetchOnDemand WRITE SetFetchOnDemand)
    Q_PROPERTY(plat::Method OnReconcileError READ getOnReconcileError WRITE setOnReconcileError)

public:
    explicit TClientDataSet(TComponent *owner = nullptr);

    QString ProviderName() const { return m_providerName; }
    void SetProviderName(const QString &name) { m_providerName = name; }
    //! The server whose provider ProviderName serves the records; null
    //! once a component set as the server is freed.
    IRemoteServer *RemoteServer() const;
    void SetRemoteServer(IRemoteServer *server);
    //! The server as a component of a form resource (a socket connection);
    //! EPropertyError for a component that serves no providers.
    QObject *RemoteServerComponent() const { return m_remoteComponent; }
    void SetRemoteServerComponent(QObject *component);
    //! Records per packet; -1 fetches all at once.
    int PacketRecords() const { return m_packetRecords; }
    void SetPacketRecords(int count) { m_packetRecords = count; }
    //! Fetch the next packet by itself when a move passes the end.
    bool FetchOnDemand() const { return m_fetchOnDemand; }
    void SetFetchOnDemand(bool on) { m_fetchOnDemand = on; }
    //! Sent with the first packet request of the next Open.
    OleVariant DataRequestValue() const { return m_request; }
    void DataRequest(const OleVariant &request) { m_request = request; }

    //! Fetches the next packet; the number of records it brought. A packet
    //! that does not match the fields, or a failing provider, raises
    //! EDatabaseError and keeps everything fetched before.
    int GetNextPacket();
    //! Whether the provider said it has no more records.
    bool AllFetched() const { return m_allFetched; }
    //! Sends the change log; refused changes stay in it and are reported
    //! through OnReconcileError. Answers the number of refusals.
    int ApplyUpdates(int maxErrors);

    TReconcileErrorEvent OnReconcileError;
    PLAT_EVENT_ACCESSORS(OnReconcileError)

protected:
    void InternalInitFieldDefs() override;
    void InternalOpen() override;
    bool FetchMore() override;
    TDataSet *CreateNestedDataSet(TDataSetField *field) override;

private:
    struct DeltaEntry;
    IAppServerProvider *Provider() const;
    void LoadPacket(const TDataPacket &packet);
    void ShowRecord(TDataSet *dataSet, quint32 id);
    void RevertChange(TDataSet *dataSet, quint32 id);
    void TakeStoredValues(TDataSet *dataSet, quint32 id, const QList<OleVariant> &values);

    QString m_providerName;
    IRemoteServer *m_remoteServer = nullptr;
    QPointer<QObject> m_remoteComponent;
    bool m_remoteComponentSet = false;
    int m_packetRecords = -1;
    bool m_fetchOnDemand = true;
    OleVariant m_request;
    bool m_allFetched = true;
    TDataPacket m_firstPacket;
};

} // namespace plat
