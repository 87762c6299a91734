#pragma once

#include "platform/core/olevariant.h"
#include "platform/widgets/form.h"

#include <QString>

namespace plat {
class TClientDataSet;
class TDataSet;
class TField;
class TSimpleObjectBroker;
class TSocketConnection;
class TwwClientDataSet;
} // namespace plat

namespace zami {

class TBrokers;

//! The root of every program's data module: the connections to the main
//! and the lookup-data application server, the login, the server's date,
//! the audit stamp of every record, key checks against the validator and
//! the published handlers that give date, period, time, percentage, number
//! and code fields their editing format.
//!
//! The handlers read DateStyle and DateSeparator. A failed check shows its
//! coded message (kind "E", no arguments) through Brokers and then raises
//! plat::EAbort, the silent abort that cancels the post or the key.
class TdmRadical : public plat::TDataModule
{
    Q_OBJECT

public:
    explicit TdmRadical(plat::TComponent *owner = nullptr);
    ~TdmRadical() override;
    //! Loads the resources, then finds the designed components.
    void AfterConstruction() override;

    // Designed components.
    plat::TSimpleObjectBroker *SOB = nullptr;
    plat::TSocketConnection *MIDAS = nullptr;
    //! Saved query schemes, provider "pvdConSave" of MIDAS.
    plat::TwwClientDataSet *cdsSaveCondition = nullptr;
    //! The lookup-data server; null in release 7, which has none.
    plat::TSocketConnection *scLookUpData = nullptr;

    //! Date layout 1..5 ("SYS001") and separator ("SYS002").
    int DateStyle = 1;
    QString DateSeparator = QStringLiteral("/");
    //! Sent with the login; true from creation on.
    bool ConnectFlag = true;
    //! The server's date as "YYYYMMDD" (LoadToday).
    QString Today;
    //! The application server of MIDAS after ConnectServer.
    plat::OleVariant AppServer;
    //! Why the server refused the last login, in the user's language (its
    //! answer code when it gave no text); empty after an accepted login.
    QString LoginRefusal;
    //! When set, its value "2" makes BarCodeFieldSetText look codes up in "INVMH".
    plat::TField *BarCodeKindField = nullptr;
    //! The window's broker; set before ConnectServer.
    TBrokers *Brokers = nullptr;

    //! Fills the defaults of a new main record; nothing here.
    virtual void InitNewRecord(plat::TDataSet *dataSet);
    //! Stamps the audit columns of the record about to be posted (see the
    //! implementation for the FLAG arithmetic).
    virtual void SetAuditFields(plat::TDataSet *dataSet);
    //! Whether MIDAS runs the server modules in this process.
    virtual bool IsLocalServer() = 0;
    //! Opens what the layer needs before the datasets; false here.
    virtual bool PrepareServer();
    //! Connects MIDAS (and the lookup-data server) and logs in; true when
    //! the login was accepted. A refused login answers false and leaves
    //! nothing connected and ServerData empty; an unreachable server raises.
    virtual bool ConnectServer();
    //! Connects scLookUpData to MIDAS's server; true (also without it).
    virtual bool ConnectLookupServer();
    //! Normalises the flags, posts a pending record and applies the changes
    //! allowing no error; whether none was refused. Logs and re-raises failures.
    virtual bool ApplyDataSet(plat::TClientDataSet *dataSet);
    //! Opens every closed client dataset of the module that has a provider.
    virtual void OpenDataSets();

    //! Closes MIDAS and scLookUpData; what closing the window does.
    void CloseConnections();
    //! Today := the server's "TODAY", else the local date.
    void LoadToday();
    //! True when the key is free. An existing key answers false after kind
    //! "E" (message 000002, silent abort) or "W" (message 000005, abort
    //! unless answered OK); other kinds show nothing.
    bool CheckKeyExists(plat::TField *sender, const QString &table, const QString &no,
                        const QString &keyFields, const QString &kind);
    //! "T.K1='a' and T.K2=5" of the dataset's key fields; texts quoted.
    void BuildKeyWhere(plat::TDataSet *dataSet, const QString &keyFields,
                       const QString &targetFields, const QString &table, QString &where) const;
    //! COMPANY, CREATOR, USR_GROUP, CREATE_DATE, MODIFIER, MODI_DATE, FLAG in any case.
    static bool IsAuditField(const QString &name);
    //! Audit fields visible and read-only when show, hidden and writable otherwise.
    void ShowAuditFields(plat::TDataSet *dataSet, bool show);
    //! The audit fields' labels from the language texts of section "TdmRadical".
    void SetAuditLabels(plat::TDataSet *dataSet);
    //! Empty text or 0 into the null fields of the record.
    void FillNullFields(plat::TDataSet *dataSet);
    //! Converts every field label of the module's datasets for the interface
    //! and gives text fields without handlers DOGetText/DOSetText.
    void PrepareFieldTexts();

    // Edit masks and formats.
    void DateFieldEditMask(QString &mask) const;
    void MonthFieldEditMask(QString &mask) const;
    void DayFieldEditMask(QString &mask) const;
    void MDFieldEditMask(QString &mask) const;
    void YMFieldEditMask(QString &mask) const;
    void YearFieldEditMask(QString &mask) const;
    void TimeFieldEditMask(QString &mask) const;
    void SecondFieldEditMask(QString &mask) const;
    void PercentFieldEditMask(QString &mask) const;
    //! Negative decimals leave format unchanged.
    void NumberFieldDisplayFormat(int decimals, QString &format) const;
    void NumberFieldEditFormat(QString &format) const;

    // Published field handlers (OnGetText, OnSetText, OnValidate).
    Q_INVOKABLE void DateFieldGetText(plat::TField *sender, QString &text, bool displayText);
    Q_INVOKABLE void DateFieldSetText(plat::TField *sender, const QString &text);
    Q_INVOKABLE void DateFieldValidate(plat::TField *sender);
    Q_INVOKABLE void DateTimeFieldGetText(plat::TField *sender, QString &text, bool displayText);
    Q_INVOKABLE void MonthFieldSetText(plat::TField *sender, const QString &text);
    Q_INVOKABLE void MonthFieldValidate(plat::TField *sender);
    Q_INVOKABLE void DayFieldSetText(plat::TField *sender, const QString &text);
    Q_INVOKABLE void DayFieldValidate(plat::TField *sender);
    Q_INVOKABLE void MDFieldGetText(plat::TField *sender, QString &text, bool displayText);
    Q_INVOKABLE void MDFieldSetText(plat::TField *sender, const QString &text);
    Q_INVOKABLE void MDFieldValidate(plat::TField *sender);
    Q_INVOKABLE void YMFieldGetText(plat::TField *sender, QString &text, bool displayText);
    Q_INVOKABLE void YMFieldSetText(plat::TField *sender, const QString &text);
    Q_INVOKABLE void YMFieldValidate(plat::TField *sender);
    Q_INVOKABLE void YearFieldGetText(plat::TField *sender, QString &text, bool displayText);
    Q_INVOKABLE void YearFieldSetText(plat::TField *sender, const QString &text);
    Q_INVOKABLE void TimeFieldGetText(plat::TField *sender, QString &text, bool displayText);
    Q_INVOKABLE void TimeFieldSetText(plat::TField *sender, const QString &text);
    Q_INVOKABLE void TimeFieldValidate(plat::TField *sender);
    Q_INVOKABLE void SecondFldGetText(plat::TField *sender, QString &text, bool displayText);
    Q_INVOKABLE void SecondFldSetText(plat::TField *sender, const QString &text);
    Q_INVOKABLE void PercentFieldGetText(plat::TField *sender, QString &text, bool displayText);
    Q_INVOKABLE void PercentFieldSetText(plat::TField *sender, const QString &text);
    Q_INVOKABLE void CustomerFieldSetText(plat::TField *sender, const QString &text);
    Q_INVOKABLE void DOGetText(plat::TField *sender, QString &text, bool displayText);
    Q_INVOKABLE void DOSetText(plat::TField *sender, const QString &text);

    // Code handlers that take a lookup number; descendants call them from
    // their own OnSetText handlers.
    void ProviderFieldSetText(plat::TField *sender, const QString &text, const QString &no);
    //! Table "ACTMA" and number "66" when empty; keys [text] when Empty.
    void CostFieldSetText(plat::TField *sender, const QString &text, const QString &table = {},
                          const QString &no = {}, const plat::OleVariant &keys = {});
    //! Table "INVMB" and number "63" when empty; keys [text] when Empty.
    void BarCodeFieldSetText(plat::TField *sender, const QString &text, const QString &table = {},
                             const QString &no = {}, const plat::OleVariant &keys = {});

protected:
    //! ConvertUIText / UIToSourceText of the owner window's converter;
    //! the text unchanged without one.
    QString ConvertUIText(const QString &text) const;
    QString UIToSourceText(const QString &text) const;
    //! Shows (kind, code) through Brokers; mrOk without a broker.
    int ShowMsg(const QString &kind, const QString &code, const QStringList &args = {});
    //! Shows the "E" message `code` and aborts silently.
    [[noreturn]] void Fail(const QString &code);

private:
    void lookupCode(plat::TField *sender, const QString &text, const QString &setting,
                    const QString &table, const QString &no, const QString &alternateNo,
                    const plat::OleVariant &keys);
    void storeLookedUp(plat::TField *sender, const QString &text, const QString &table,
                       const QString &no, const plat::OleVariant &keys);
    QString systemValue(const QString &name) const;
};

} // namespace zami
