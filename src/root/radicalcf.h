#pragma once

#include "root/brokers.h"
#include "root/kvform.h"
#include "root/modulewindow.h"
#include "root/rights.h"

#include <functional>
#include <memory>

namespace plat {
class TDataSource;
class TToolBar;
class TWinControl;
} // namespace plat

namespace zami {

class TdmRadical;
class TFF2OpenParam;

//! Window messages the lookup edits post to their window: the F2, F3, F4
//! and F11 handling of the control in LParam.
enum TRadicalMessage {
    WM_CLOSE = 0x0010,
    WM_USER = 0x400,
    WM_F2KEY = WM_USER + 10,
    WM_F3KEY = WM_USER + 11,
    WM_F4KEY = WM_USER + 12,
    WM_F11KEY = WM_USER + 13,
};

//! While alive, program windows being created count as hosted: the process
//! drives them through the plug-in's controller, whatever its name is.
class THostedCreation
{
public:
    THostedCreation();
    ~THostedCreation();
    THostedCreation(const THostedCreation &) = delete;
    THostedCreation &operator=(const THostedCreation &) = delete;
    static bool Active();
};

//! The root of every program window: turns the host's parameter array into
//! a running window (broker, service objects, data module, rights, language,
//! caption) and owns what every program window shares: hosted or stand-alone
//! start, function keys, Enter as Tab, help, closing the server connections
//! and the lookup hand-shake.
//!
//! A descendant creates its data module (a TdmRadical descendant) in its
//! constructor, before the resources load and FormCreate runs.
class TfrmRadical : public TKVForm, public TModuleWindowContract, public TBrokerWindow
{
    Q_OBJECT

public:
    explicit TfrmRadical(plat::TComponent *owner = nullptr);
    ~TfrmRadical() override;

    TBrokers *Brokers = nullptr;
    TdmRadical *DataModule = nullptr;
    int DateStyle = 0;
    QString DateSeparator;
    TDetailRights DetailRights;
    int SqlType = 0;
    int VersionType = 0;
    plat::OleVariant HostRightsData;
    //! The host's product, 3 when it cannot be read.
    int ProductID = 3;
    QString ProgramNote;
    quintptr HostHandle = 0;
    QString GroupList;
    QString DatabaseName;
    QString ProfilePath;
    //! False: the query window qualifies table names with DatabaseName.
    bool NoDBPrefix = false;
    QString ComponentRights;
    //! 0 idle, 1 collecting lookup parameters, 2 delivering a lookup result.
    quint8 LookupState = 0;
    bool FastInput = false;
    //! Close at the next paint (a failed stand-alone start).
    bool CloseOnPaint = false;
    plat::OleVariant LookupParam;
    plat::OleVariant LookupResult;
    //! Opens the desktop's view of a file (Ctrl+Alt+V on ModuleFileName).
    std::function<bool(const QString &)> ShowFileProperties;

    // The hooks descendants override, in their fixed order.
    //! Focuses Control unless it sits on a grid; descendants then open lookups.
    virtual void HandleF2Key(int &Key, plat::TWinControl *Control);
    virtual void HandleF3Key(int &Key, plat::TWinControl *Control);
    virtual void HandleF4Key(int &Key, plat::TWinControl *Control);
    virtual void HandleF11Key(int &Key, plat::TWinControl *Control);
    //! Runs at the end of FormShow.
    virtual void AfterShow() { }
    //! Never called; keeps the order of the hooks.
    virtual void ReservedHook() { }
    //! Runs near the end of StartUp.
    virtual void AfterStartUp() { }
    //! Date settings, the data module's connection, rights and SQL dialect.
    virtual void LoadRights();
    //! Copies the client configuration's values (profile folder).
    virtual void LoadClientSettings();
    //! Starts another program through the host; the host's code.
    virtual int RunProgram(const QString &ProgramID, const QString &Param);
    virtual void GetProgramName(const QString &ProgramID, QString &Name);
    virtual void LoadWindowSettings() { }
    virtual void SetupUserFields() { }
    //! Starts the window from [user, company, database, host window, rights].
    bool StartUp(const plat::OleVariant &Params) override;
    void ApplyRights() override { }
    //! The class of the window's data module; the root answers the plain one.
    virtual const QMetaObject *DataModuleClass() const;

    // Overridable by descendants, not part of the fixed order.
    //! The program ID of ModuleFileName ("Zami04C.so" gives "ZAMI04").
    virtual void GetProgramID(QString &ID) const;
    //! The help topic of the active control under a four-character prefix.
    virtual void GetHelpTopic(const QString &Prefix, QString &Topic) const;
    void AfterMessage() override { }

    //! Hosted: ModuleFileName is not an executable (".exe", or the running
    //! program's own file name), or (when empty) the process is the host
    //! (its path holds "HALDEN") or creates the window through the controller.
    bool IsHosted();
    void SetModuleFileName(const QString &Path) { ModuleFileName = Path; }
    //! Points every control whose DataSource has DataSource's name at it.
    void RelinkDataSources(plat::TDataSource *DataSource);
    //! Closes the gaps hidden buttons leave in a tool bar.
    void PackToolBar(plat::TToolBar *ToolBar);
    plat::OleVariant ConvertValue(int Kind, const plat::OleVariant &Value) const;
    plat::OleVariant ConvertDataText(const plat::OleVariant &Value) const;
    plat::OleVariant ConvertUIText(const plat::OleVariant &Value) const;
    plat::OleVariant UIToSourceText(const plat::OleVariant &Value) const;
    //! F1: the host's help for the program kind and the active control.
    void ShowHelp();
    //! The program ID as GetProgramID answers it.
    QString ProgramID() const;

    // The lookup edits' hand-shake, found by name (release 9; release 7
    // ignores it).
    Q_INVOKABLE void GetBaseClassParam(QObject *Sender, zami::TFF2OpenParam *Param);
    Q_INVOKABLE void SetReturn(QObject *Sender, zami::TFF2OpenParam *Param);

    // The window contract.
    QString BrokerUserID() const override;
    QString BrokerCompanyID() const override;
    QString BrokerProgramID() const override;
    QString BrokerProgramName() const override;
    void SetBrokerHostObject(const plat::OleVariant &HostObject) override;
    QObject *AsObject() override { return this; }
    bool IsWindowVisible() const override;
    void SetWindowVisible(bool Visible) override;
    void RestoreAndBringToFront() override;
    quintptr WindowHandle() override;
    int ShowModal() override { return TForm::ShowModal(); }
    bool IsDestroying() const override { return m_destroying; }

    // What the broker asks of its window.
    int WindowProductID() const override { return ProductID; }
    TDetailRights WindowDetailRights() const override { return DetailRights; }
    quint8 WindowLookupState() const override { return LookupState; }
    void SetWindowLookupParam(const plat::OleVariant &param) override { LookupParam = param; }
    plat::OleVariant WindowLookupResult() const override { return LookupResult; }

    //! Builds the detail rights, group list and component rights from the
    //! server's POWER_DATA, GROUP_LIST and EX_POWER; message "000004" when
    //! there is no POWER_DATA.
    void BuildRights(const QString &PowerData, const QString &GroupListText,
                     const QString &ExPower);

    Q_INVOKABLE void FormCreate(QObject *Sender);
    Q_INVOKABLE void FormDestroy(QObject *Sender) { }
    Q_INVOKABLE void FormShow(QObject *Sender);
    Q_INVOKABLE void FormClose(QObject *Sender);
    Q_INVOKABLE void FormKeyDown(QObject *Sender, int &Key, int Shift);
    Q_INVOKABLE void FormKeyPress(QObject *Sender, QChar &Key);
    Q_INVOKABLE void FormPaint(QObject *Sender);
    Q_INVOKABLE void FormResize(QObject *Sender);

protected:
    void MessageReceived(plat::TMessageEvent &message) override;

private:
    class EventHook;
    void standAloneStart();
    //! Tells the user why the start failed, lets go of the server and closes.
    void failStart(const QString &code, const QStringList &args = {});
    void repaintHost();
    void widgetShown();
    void widgetHidden();
    void widgetClosing();

    std::unique_ptr<EventHook> m_hook;
    bool m_destroying = false;
    bool m_startFailed = false;
};

} // namespace zami
