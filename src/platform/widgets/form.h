#pragma once

#include "platform/widgets/control.h"

#include <QEvent>

#include <memory>

namespace plat {

//! Modal results of windows and dialog buttons.
enum TModalResult {
    mrNone = 0,
    mrOk,
    mrCancel,
    mrAbort,
    mrRetry,
    mrIgnore,
    mrYes,
    mrNo,
    mrAll,
    mrNoToAll,
    mrYesToAll
};

//! A window message posted to a component: id and two parameters.
class TMessageEvent : public QEvent
{
public:
    static QEvent::Type eventType();
    TMessageEvent(int msg, qint64 wParam, qint64 lParam);
    int Msg;
    qint64 WParam;
    qint64 LParam;
};
//! Queues the message for the component; it arrives in MessageReceived.
void PostMessage(TComponent *target, int msg, qint64 wParam = 0, qint64 lParam = 0);

//! Key events: the key code (changeable, 0 swallows it) and the modifiers.
using TKeyEvent = Event<QObject *, int &, int>;
//! Character keys: the character typed ("\r" for Enter); a null character swallows it.
using TKeyPressEvent = Event<QObject *, QChar &>;

class TMainMenu;

//! A window: a top-level widget built from its class's form resources.
//! Create it with plat::Create<T>(...) so that the resources of the whole
//! class chain are loaded and OnCreate runs once the object is complete.
class TForm : public TWinControl
{
    Q_OBJECT
    Q_MOC_INCLUDE("platform/widgets/menus.h")
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int ClientWidth READ ClientWidth WRITE SetClientWidth)
    Q_PROPERTY(int ClientHeight READ ClientHeight WRITE SetClientHeight)
    Q_PROPERTY(bool KeyPreview READ KeyPreview WRITE SetKeyPreview)
    Q_PROPERTY(bool Scaled READ Scaled WRITE SetScaled)
    Q_PROPERTY(plat::TFormPosition Position READ Position WRITE SetPosition)
    Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
    Q_PROPERTY(plat::Method OnCreate READ getOnCreate WRITE setOnCreate)
    Q_PROPERTY(plat::Method OnShow READ getOnShow WRITE setOnShow)
    Q_PROPERTY(plat::Method OnClose READ getOnClose WRITE setOnClose)
    Q_PROPERTY(plat::Method OnKeyDown READ getOnKeyDown WRITE setOnKeyDown)
    Q_PROPERTY(plat::Method OnKeyPress READ getOnKeyPress WRITE setOnKeyPress)
    Q_PROPERTY(plat::TMainMenu *Menu READ Menu WRITE SetMenu)

public:
    explicit TForm(TComponent *owner = nullptr);
    ~TForm() override;

    //! Loads the class chain's form resources, then runs OnCreate.
    virtual void AfterConstruction();

    QString Caption() const;
    void SetCaption(const QString &caption);
    int ClientWidth() const { return Width(); }
    void SetClientWidth(int width) { SetWidth(width); }
    int ClientHeight() const { return Height(); }
    void SetClientHeight(int height) { SetHeight(height); }
    bool KeyPreview() const { return m_keyPreview; }
    void SetKeyPreview(bool preview);
    bool Scaled() const { return m_scaled; }
    void SetScaled(bool scaled) { m_scaled = scaled; }
    TFormPosition Position() const { return m_position; }
    void SetPosition(TFormPosition position) { m_position = position; }
    int ModalResult() const { return m_modalResult; }
    //! A non-zero result ends a modal run.
    void SetModalResult(int result);
    bool IsModal() const { return m_modal; }
    TMainMenu *Menu() const;
    //! Shows the menu's bar above the client area (none: no bar).
    void SetMenu(TMainMenu *menu);
    //! The control of this window that has the keyboard focus; null when none.
    TWinControl *ActiveControl() const;
    //! Moves the focus to the next (or previous) control that takes it by Tab.
    Q_INVOKABLE void SelectNext(bool goForward = true);

    Q_INVOKABLE void Show();
    Q_INVOKABLE void Hide();
    Q_INVOKABLE void Close();
    //! Shows the window modally and returns its modal result (mrCancel when
    //! closed without one).
    Q_INVOKABLE int ShowModal();

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnClose;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    PLAT_EVENT_ACCESSORS(OnCreate)
    PLAT_EVENT_ACCESSORS(OnShow)
    PLAT_EVENT_ACCESSORS(OnClose)
    PLAT_EVENT_ACCESSORS(OnKeyDown)
    PLAT_EVENT_ACCESSORS(OnKeyPress)

protected:
    //! A posted window message; the default ignores it.
    virtual void MessageReceived(TMessageEvent &message) { }
    bool event(QEvent *event) override;

private:
    class Widget;
    friend class Widget;
    bool widgetEvent(QEvent *event);
    bool keyDown(class QKeyEvent *event);
    //! The application's filter of key preview: apart from the filter of
    //! the window's own widget, so that each delivery is seen once.
    class KeyPreviewFilter;
    bool previewKey(QObject *watched, QEvent *event);
    void placeMenu();

    QPointer<TMainMenu> m_menu;
    std::unique_ptr<KeyPreviewFilter> m_keyPreviewFilter;
    const QEvent *m_lastKey = nullptr;
    QPointer<QObject> m_lastKeyTarget;
    TFormPosition m_position = poDesigned;
    int m_modalResult = mrNone;
    bool m_keyPreview = false;
    bool m_scaled = true;
    bool m_modal = false;
    bool m_positioned = false;
};

//! A non-visual container of components (datasets, data sources), built
//! from its form resources like a window.
class TDataModule : public TComponent
{
    Q_OBJECT
    Q_PROPERTY(plat::Method OnCreate READ getOnCreate WRITE setOnCreate)
    Q_PROPERTY(plat::Method OnDestroy READ getOnDestroy WRITE setOnDestroy)

public:
    explicit TDataModule(TComponent *owner = nullptr);
    ~TDataModule() override;
    //! Loads the class chain's form resources, then runs OnCreate.
    virtual void AfterConstruction();

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    PLAT_EVENT_ACCESSORS(OnCreate)
    PLAT_EVENT_ACCESSORS(OnDestroy)
};

//! Constructs a window or data module and completes it (form resources,
//! OnCreate); a failure frees the half-built object and propagates.
template<typename T, typename... A> T *Create(A &&...args)
{
    std::unique_ptr<T> object(new T(std::forward<A>(args)...));
    object->AfterConstruction();
    return object.release();
}

//! Shows the hourglass cursor for its lifetime, on every path out.
class TCursorGuard
{
public:
    TCursorGuard();
    ~TCursorGuard();
    TCursorGuard(const TCursorGuard &) = delete;
    TCursorGuard &operator=(const TCursorGuard &) = delete;
};

//! Registers the standard component classes and event signatures; runs once,
//! also from the first window's construction.
void registerStandardControls();

} // namespace plat
