#pragma once

#include "browse/basecd.h"
#include "root/radicalcf.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace plat {
class TDataSet;
class TField;
class TImageList;
class TMainMenu;
class TMenuItem;
class TStatusBar;
class TToolBar;
class TToolButton;
class TWinControl;
class TwwDBGrid;
} // namespace plat

namespace zami {

class TKvUserIntl;
class TMT_Doc;
class TkvSearchDialog;

//! The window of every browse/edit program: tool bar, menu and status bar
//! over a main dataset, the browse/edit/insert state machine that drives
//! its data module, the enabling of every action by rights and by the
//! record's owner, navigation over packets, required fields, the close
//! query and quick locate.
//!
//! A descendant creates its TdmBase descendant in its constructor with the
//! window as owner.
class TfrmBase : public TfrmRadical, public TBaseDataOwner
{
    Q_OBJECT

public:
    explicit TfrmBase(plat::TComponent *owner = nullptr);
    ~TfrmBase() override;

    // Designed components.
    plat::TStatusBar *Status = nullptr;
    plat::TToolBar *ToolBar1 = nullptr;
    plat::TToolButton *btnAdd = nullptr, *btnQuery = nullptr, *btnEdit = nullptr,
                      *btnDelete = nullptr, *btnPrint = nullptr, *btnFirst = nullptr,
                      *btnPrior = nullptr, *btnNext = nullptr, *btnLast = nullptr,
                      *btnReFresh = nullptr;
    plat::TMainMenu *MainMenu = nullptr;
    plat::TMenuItem *miAdd = nullptr, *miQuery = nullptr, *miEdit = nullptr, *miDelete = nullptr,
                    *miViewItem = nullptr, *miFirst = nullptr, *miPrior = nullptr,
                    *miNext = nullptr, *miLast = nullptr, *NG = nullptr, *MenuItem11 = nullptr,
                    *miToolBar = nullptr, *miManager = nullptr, *mnSearch = nullptr,
                    *miExit = nullptr;
    plat::TImageList *ImageList1 = nullptr;
    TkvSearchDialog *kvSearchDialog1 = nullptr;
    TKvUserIntl *KvUserIntl1 = nullptr;

    //! 0 browse, 1 edit, 2 insert.
    quint8 EditState = 0;
    //! Opened to add or change one record: a cancel also closes the main dataset.
    bool SingleRecordMode = false;
    //! Entries "dataset:F1,F2" separated by ";".
    QString RequiredFields;
    QString RightsFieldsB, RightsFieldsA;
    QString Sys024FieldsA, Sys024FieldsB;
    //! Entries "dataset:FIELD" separated by ";", for the document viewer and phrases.
    QString DocumentKeyFields;
    bool DocumentKeyIsItem = false;
    //! Consulted by CancelRecord; cleared by ApplyRights.
    bool KeepEditing = false;
    bool FocusPageOne = true, KeepOnAdd = true;
    QString CurrentWhere, CurrentOrder;
    //! The query window; created by the single-table layer.
    QPointer<plat::TForm> QueryWindow;
    //! Whether this window frees the query window when it closes.
    bool OwnsQueryWindow = false;
    bool AddAllowed = true, QueryAllowed = true, EditAllowed = true, DeleteAllowed = true;
    bool Flag40Allowed = true, Flag41Allowed = true;
    bool PrintAllowed = true;
    //! The seven further flags after PrintAllowed: elements 32, 34, 33, 35, 43, 44, 45.
    bool Flag32Allowed = true, Flag34Allowed = true, Flag33Allowed = true, Flag35Allowed = true,
         Flag43Allowed = true, Flag44Allowed = true, Flag45Allowed = true;
    bool PrintPreview = false;
    //! Why the current record cannot be changed; empty when it can.
    QString ReadOnlyReason;
    //! Opens a checked-out document with the desktop's "open"; replaceable.
    std::function<bool(const QString &)> OpenDocumentFile;

    //! The data module as the browse/edit layer knows it; null before one exists.
    TdmBase *BaseModule() const;

    // The virtual operations of this layer, in their fixed order.
    virtual bool AddRecord();
    virtual bool EditRecord();
    virtual bool DeleteRecord(bool Confirm);
    virtual bool QueryRecords() { return true; }
    virtual bool PrintRecord() { return true; }
    virtual bool SaveRecord() = 0;
    virtual bool CancelRecord(bool Ask);
    virtual bool ExitWindow();
    virtual bool ViewDocument();
    virtual void LoadRightFlags();
    //! Opens the main dataset with the query window's last condition and order.
    virtual void QueryFromQbe();
    virtual bool KeepsEditing() { return false; }
    bool CheckRequiredFields(plat::TDataSet *DataSet) override;
    //! Kind 1 browse, 2 edit, 3 insert.
    virtual void ShowState(int Kind);
    void RecordChanged(plat::TDataSet *DataSet) override;
    //! The column arrangement of every dataset of the data module, kept per
    //! user in the grid view file "<program>C.ugs" (see custom/gridview.h).
    virtual void SaveGridViews();
    virtual void LoadGridViews();
    virtual void AfterGridViewsLoaded() { }
    virtual void TranslateCondition(const QString &Text, QString &Result) { Result = Text; }
    //! Release 9: the colour dataset with the same condition; false on any failure.
    virtual bool OpenColorData(const QString &Where, const QString &Order);
    //! Release 9: the colour dataset of the current record's key.
    virtual bool OpenColorDataForKey();
    virtual void AfterColorDataOpened() { }

    //! Closes, asks the provider for [Where, Order] and opens the dataset
    //! ("All" means no condition); a failure is logged and leaves it closed.
    virtual void OpenDataSet(plat::TDataSet *DataSet, const QString &Where, const QString &Order);

    // Overrides of the root's hooks.
    void HandleF2Key(int &Key, plat::TWinControl *Control) override;
    void HandleF3Key(int &Key, plat::TWinControl *Control) override;
    void HandleF4Key(int &Key, plat::TWinControl *Control) override;
    void HandleF11Key(int &Key, plat::TWinControl *Control) override;
    void AfterShow() override;
    void AfterStartUp() override;
    void LoadRights() override;
    void LoadClientSettings() override;
    void LoadWindowSettings() override;
    void ApplyRights() override;
    void GetHelpTopic(const QString &Prefix, QString &Topic) const override;

    int OwnerEditState() const override { return EditState; }
    //! Sets EditState and shows it (ShowState with State + 1).
    void SetEditState(quint8 State);
    //! Appends "dataset:F1,F2;..." merging entries of one dataset, each field once.
    void AddRequiredFields(const QString &List);
    //! "ReadOnly" or "Disabled" for every field of the list and the controls showing it.
    void SetFieldListState(const QString &List, const QString &State);
    //! A boolean of the user's settings section on the server; Default on any failure.
    bool ReadUserSetting(const QString &Section, const QString &Key, bool Default);
    //! The per-user settings document, loaded on first use; owned by the window.
    TMT_Doc *SettingsDoc();
    //! The grid the active control is or lies in; null otherwise.
    plat::TwwDBGrid *ActiveGrid() const;

    // Published handlers.
    Q_INVOKABLE void FormCreate(QObject *Sender);
    //! Whether the window may close; asks in edit and insert state.
    Q_INVOKABLE void FormCloseQuery(QObject *Sender, bool &CanClose);
    Q_INVOKABLE void FormKeyDown(QObject *Sender, int &Key, int Shift);
    Q_INVOKABLE void FormActivate(QObject *Sender) { }
    Q_INVOKABLE void FormClose(QObject *Sender);
    Q_INVOKABLE void miAddClick(QObject *Sender);
    Q_INVOKABLE void miQueryClick(QObject *Sender);
    Q_INVOKABLE void miEditClick(QObject *Sender);
    Q_INVOKABLE void miDeleteClick(QObject *Sender);
    Q_INVOKABLE void miViewItemClick(QObject *Sender);
    Q_INVOKABLE void miFirstClick(QObject *Sender);
    Q_INVOKABLE void miPriorClick(QObject *Sender);
    Q_INVOKABLE void miNextClick(QObject *Sender);
    Q_INVOKABLE void miLastClick(QObject *Sender);
    Q_INVOKABLE void NGClick(QObject *Sender);
    Q_INVOKABLE void MenuItem11Click(QObject *Sender);
    Q_INVOKABLE void miToolBarClick(QObject *Sender);
    Q_INVOKABLE void miManagerClick(QObject *Sender);
    Q_INVOKABLE void mnSearchClick(QObject *Sender);
    Q_INVOKABLE void miExitClick(QObject *Sender);
    Q_INVOKABLE void DateFieldDBComboDlgExit(QObject *Sender);
    Q_INVOKABLE void kvSearchDialog1AfterSearch(QObject *Dialog, bool &Found);
    Q_INVOKABLE void kvSearchDialog1BeforeSearch(QObject *Dialog);
    Q_INVOKABLE void kvSearchDialog1InitDialog(QObject *Dialog);
    Q_INVOKABLE void kvSearchDialog1SelectField(QObject *Dialog, const QString &FieldName,
                                                const QString &DisplayLabel);

protected:
    void MessageReceived(plat::TMessageEvent &message) override;
    //! Shows the coded message through the broker; its modal result.
    virtual int ShowMsg(const QString &Kind, const QString &Code, const QStringList &Args = {},
                        int DefaultButton = -1);
    //! The language text `key` of this window's file, else `defaultText`.
    QString WindowText(const QString &key, const QString &defaultText) const;

    //! Runs a menu or tool bar command: a silent abort shows nothing, another
    //! failure its text.
    void runCommand(const std::function<void()> &command);

private:
    class CloseFilter;
    void findDesigned();
    void applyRecordRights(plat::TDataSet *dataSet);
    void showReadOnlyReason();
    void focusField(plat::TDataSet *dataSet, plat::TField *field);
    QList<plat::TDataSet *> gridViewDataSets() const;

    std::unique_ptr<CloseFilter> m_closeFilter;
    std::unique_ptr<TMT_Doc> m_settingsDoc;
    //! Which rule of the record's owner decided the edit right (see RecordChanged).
    int m_ownerRule = 0;
};

} // namespace zami
