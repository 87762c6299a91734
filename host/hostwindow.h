#pragma once

#include "manager.h"
#include "pluginlibrary.h"

#include <QDialog>
#include <QMainWindow>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace halden {

//! One program the host opened: its library and controller.
struct TProgramSession
{
    std::shared_ptr<TPluginLibrary> Library;
    std::unique_ptr<zami::TDLLBaseController> Controller;
};

//! The host's window: the programs found, the one opened and its controls
//! (rights bits, open mode, parameters, show, modal, close), the event
//! codes it reported and its result.
class THostWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit THostWindow(std::shared_ptr<THostContext> context, QWidget *parent = nullptr);
    ~THostWindow() override;

    //! Connects to the configured server and logs on with the password;
    //! reports what is wrong and answers false.
    bool Login(const TLoginFacts &facts, const QString &password);
    //! Lists the programs of the configured work-library folders.
    void RefreshPrograms();
    QStringList Programs() const { return m_programs; }

    //! Loads the library, gets a controller and creates its window;
    //! reports a failure and answers false.
    bool OpenProgram(const QString &path);
    //! The program opened last; null when none.
    zami::TDLLBaseController *Current() const;
    //! Rights bits and open mode as chosen in the window.
    qint32 ChosenRights() const;
    qint32 ChosenMode() const;
    void SetChosen(qint32 rights, qint32 mode);

    void ApplyRightsAndMode();
    void ShowProgram(bool show);
    void RunModal();
    void SendParams(const QString &text);
    void CloseProgram(bool silent);
    //! Frees the controller (which closes a remaining window).
    void FreeProgram();

    //! "0x110 显示" lines, oldest first.
    QStringList EventLog() const;
    THaldenManager &Manager() const { return *m_manager; }
    plat::OleVariant HostObject() const { return m_hostObject; }

    //! How failures reach the user; a message box unless replaced.
    std::function<void(const QString &)> ReportError;

private:
    void buildUi();
    void logEvent(qint32 code);
    void showResult();
    int runProgram(const plat::OleVariant &q, const plat::OleVariant &param,
                   const plat::OleVariant &options, plat::OleVariant &result);
    bool guarded(const QString &what, const std::function<void()> &action);

    std::shared_ptr<THostContext> m_context;
    std::shared_ptr<THaldenManager> m_manager;
    plat::OleVariant m_hostObject;
    QStringList m_programs;
    std::vector<std::unique_ptr<TProgramSession>> m_sessions;

    QLabel *m_loginLabel = nullptr;
    QListWidget *m_programList = nullptr;
    QList<QCheckBox *> m_rightBits;
    QComboBox *m_mode = nullptr;
    QLineEdit *m_modeParam = nullptr;
    QLineEdit *m_params = nullptr;
    QLabel *m_result = nullptr;
    QListWidget *m_events = nullptr;
};

//! Asks for user, company, database and password.
class TLoginDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TLoginDialog(const TLoginFacts &facts, QWidget *parent = nullptr);
    TLoginFacts Facts() const;
    //! The password typed; never shown.
    QString Password() const;
    void ClearPassword();

private:
    QLineEdit *m_user, *m_company, *m_database, *m_password;
};

//! A text for an event code: "0x110 窗口显示".
QString EventText(qint32 code);

} // namespace halden
