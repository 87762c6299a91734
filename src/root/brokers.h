#pragma once

#include "platform/components/component.h"
#include "platform/core/olevariant.h"
#include "platform/widgets/dialogs.h"

#include <QStringList>

#include <bitset>

namespace plat {
class TDataSet;
} // namespace plat

namespace zami {

class TKVForm;

//! Formats a coded message text with text arguments: %s and %d, with an
//! optional index, "-", width and precision, and %%. A specifier without its
//! argument becomes empty; any other "%" stays as written.
QString FormatArgs(const QString &pattern, const QStringList &args);

//! Detail rights elements 0..63 (see TfrmRadical::BuildRights).
using TDetailRights = std::bitset<64>;

//! What a broker asks of the program window that owns it beyond the base
//! window's language accessors. The root window implements it; a broker
//! owned by a window without it (a dialog, a test) sees product 3, no
//! detail rights, lookup state 0 and no message hook.
class TBrokerWindow
{
public:
    virtual ~TBrokerWindow() = default;
    //! The host's product ID as the window read it at start-up (3 when unknown).
    virtual int WindowProductID() const = 0;
    virtual TDetailRights WindowDetailRights() const = 0;
    //! 0 idle, 1 collecting lookup parameters, 2 delivering a lookup result.
    virtual quint8 WindowLookupState() const = 0;
    virtual void SetWindowLookupParam(const plat::OleVariant &param) = 0;
    virtual plat::OleVariant WindowLookupResult() const = 0;
    //! Runs after every message dialog of the broker.
    virtual void AfterMessage() = 0;
};

//! The one object through which a program window and its data modules talk
//! to the outside services: the host's work-center object and the
//! validator, lookup server and counter it hands out. Holds the login facts,
//! the server's name=value tables and the coded message dialogs.
//!
//! Missing service objects make every call answer its empty value (false,
//! empty text, unassigned, -1) without a message.
class TBrokers : public plat::TComponent
{
    Q_OBJECT

public:
    //! Fetch flags: which service objects ConnectHostObjects fetches.
    enum FetchFlag { ffValidator = 2, ffLookup = 4, ffCounter = 8 };

    //! `owner` is the window; it may be null only in tests of the tables.
    explicit TBrokers(TKVForm *owner);
    ~TBrokers() override;

    TKVForm *OwnerWindow() const { return m_window; }

    QString ProgramID;
    QString UserID;
    QString UserGroup;
    QString CompanyID;
    QString DBName;
    QString ProgramName;
    QString ProgramNote;
    //! System settings, one "Name=Value" per line ("SYS001", "KVR002", ...).
    QStringList SystemValues;
    //! The application server's SvrData, one "Name=Value" per line.
    QStringList ServerData;
    int FetchFlags = 15;
    plat::OleVariant HostObject;
    plat::OleVariant LookupObject;
    plat::OleVariant Validator;
    plat::OleVariant Counter;
    //! Program information item 7 is "Y"; sent with the login.
    bool ProgramFlag = false;

    // Setting tables.
    void SetSystemValue(const QString &name, const QString &value);
    //! Leaves `value` unchanged for an empty name; empty for an unknown one.
    void GetSystemValue(const QString &name, QString &value) const;
    //! The value of `name` in ServerData; empty when absent.
    QString ServerValue(const QString &name) const;
    //! "MAX_RECORD" as a number, 0 when absent or not a number, at most 40.
    int GetMaxRecordLimit() const;
    void GetProgramTitle(QString &name) const { name = ProgramName; }
    void GetProgramNote(QString &text) const { text = ProgramNote; }

    // Host object.
    //! Fetches the service objects the fetch flags name and the program
    //! information; false (after three beeps) when that fails.
    bool ConnectHostObjects();
    void GetMessageText(const QString &kind, const QString &code, QString &text) const;
    //! The host's VersionType and ProductID; -1 without a host, and the
    //! host's own failures reach the caller.
    int GetVersionType() const;
    int GetProductID() const;
    //! Starts another program through the host; the host's code (-1 without
    //! a host), with the reason shown for a negative code when showError.
    int ExecProgram(const QString &programID, const plat::OleVariant &param,
                    const plat::OleVariant &options, plat::OleVariant &result, bool showError);

    // Validator.
    bool ValidateValue(const QString &table, const QString &no, plat::OleVariant &keys,
                       plat::OleVariant &data);
    bool QueryValue(const QString &table, const QString &no, plat::OleVariant &keys,
                    plat::OleVariant &data);
    //! The next serial number of a numbered document; "unKnow" when the
    //! validator gives none. `keyFields` ends with a comma.
    void QueryMaxSeq(plat::TDataSet *dataSet, const QString &table, const QString &keyFields,
                     const QString &dateText, QString &result);

    // Counter.
    //! The counter's GETCOUNTER(name, params, [CompanyID, DBName]); unassigned
    //! without a counter.
    void ExecServerCommand(const QString &name, const plat::OleVariant &params,
                           plat::OleVariant &result);
    bool LoadSystemValues();
    //! The program's display name from ADMMB; the ID itself without an answer.
    void LookupProgramName(const QString &programID, QString &name);
    void LoadProgramInfo();

    // Lookup server.
    void OpenLookupWindow(const QString &table, const QString &no, const plat::OleVariant &keys,
                          const QString &where, bool option3, bool option9, const QString &spare,
                          quintptr handle, const QString &text3, const QString &text2,
                          const QString &text1, plat::OleVariant &result);
    void GetPhrase(QString &text, QString &phrase);
    void ShowCharacters(int kind, bool flag, const QString &user, const QString &company,
                        quintptr handle, plat::OleVariant &result);
    //! Release 9 only.
    void GetCalcValue(const QString &expression, QString &value);

    // Messages.
    //! Shows the host's text for (kind, code) formatted with args (FormatArgs);
    //! see the implementation for the kinds. Kind "W" answered otherwise than
    //! OK raises plat::EAbort when abortOnCancel, after the window's
    //! AfterMessage. Answers the modal result; codePage is not used.
    int ShowMsg(const QString &kind, const QString &code, const QStringList &args = {},
                int codePage = 936, bool abortOnCancel = true,
                plat::TMsgDlgBtn defaultButton = plat::mbOK);
    //! The standard dialog captioned like the window, its buttons in the
    //! user's language, SimSun by conversion kind; answers the modal result.
    int LocalMessageDlg(const QString &text, plat::TMsgDlgType type,
                        const plat::TMsgDlgButtons &buttons, int convertKind,
                        plat::TMsgDlgBtn defaultButton = plat::mbOK);
    //! The dialog LocalMessageDlg shows, not yet shown; the caller owns it.
    plat::TForm *CreateLocalMessageDlg(const QString &text, plat::TMsgDlgType type,
                                       const plat::TMsgDlgButtons &buttons, int convertKind,
                                       plat::TMsgDlgBtn defaultButton = plat::mbOK) const;

private:
    TBrokerWindow *brokerWindow() const;
    quintptr windowHandle() const;
    QString uiCodePage() const;
    QString sysCodePage() const;
    int uiConvertKind() const;
    int windowProductID() const;
    int productIDOr3() const;
    void prepareValidator();
    bool validatorCall(const QString &member, const QString &table, const QString &no,
                       plat::OleVariant &keys, plat::OleVariant &data);

    TKVForm *m_window;
};

} // namespace zami
