/*
 * Implements the top-level form and the data module. The form's window widget forwards events to
 * widgetEvent, and posted TMessageEvents reach MessageReceived. ShowModal runs a local event loop
 * until the window hides or a modal result is set. Key presses run OnKeyDown, then OnKeyPress,
 * each through RunGuarded. With key preview on, an application-wide filter hands each key press
 * inside the window to the form before its controls; otherwise only the window widget's own key
 * presses reach the form. The main menu bar sits at the top, and a top content margin keeps
 * aligned controls below it.
 */
#include "platform/widgets/form.h"

#include "platform/components/formloader.h"
#include "platform/components/typinfo.h"
#include "platform/widgets/dialogs.h"
#include "platform/widgets/menus.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>

#include <mutex>

namespace plat {

// m_form is set after TForm is constructed and cleared in its destructor; outside that span,
// events go only to QWidget.
class TForm::Widget : public QWidget
{
public:
    explicit Widget(TForm *form)
        : m_form(form)
    { }
    TForm *m_form;

protected:
    bool event(QEvent *event) override
    {
        if (m_form && m_form->widgetEvent(event))
            return true;
        return QWidget::event(event);
    }
};

QEvent::Type TMessageEvent::eventType()
{
    // Registered once, on the first call; all messages share this single event type.
    static const int type = QEvent::registerEventType();
    return QEvent::Type(type);
}

TMessageEvent::TMessageEvent(int msg, qint64 wParam, qint64 lParam)
    : QEvent(eventType())
    , Msg(msg)
    , WParam(wParam)
    , LParam(lParam)
{ }

void PostMessage(TComponent *target, int msg, qint64 wParam, qint64 lParam)
{
    // Qt takes ownership of the posted event and delivers it later to the target's event(); a null
    // target is ignored.
    if (target)
        QCoreApplication::postEvent(target, new TMessageEvent(msg, wParam, lParam));
}

class TForm::KeyPreviewFilter : public QObject
{
public:
    explicit KeyPreviewFilter(TForm *form)
        : m_form(form)
    { }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        return m_form->previewKey(watched, event);
    }

private:
    TForm *m_form;
};

TForm::TForm(TComponent *owner)
    : TWinControl(owner, new Widget(nullptr))
{
    // Events reach the form only once it exists: the base constructors
    // already make the widget deliver some.
    static_cast<Widget *>(widget())->m_form = this;
    registerStandardControls();
    SetParentFont(false);
}

TForm::~TForm()
{
    // The filter is detached from the application before the member that owns it frees it; the
    // qApp check covers an application already gone.
    if (m_keyPreviewFilter && qApp)
        qApp->removeEventFilter(m_keyPreviewFilter.get());
    if (auto *w = static_cast<Widget *>(widget()))
        w->m_form = nullptr;
    // Owned controls go first: their widgets are children of this one.
    while (ComponentCount() > 0)
        delete Component(ComponentCount() - 1);
}

void TForm::AfterConstruction()
{
    // OnCreate runs only after loadFormResources has finished.
    loadFormResources(this);
    OnCreate(this);
}

QString TForm::Caption() const
{
    return widget() ? widget()->windowTitle() : QString();
}

void TForm::SetCaption(const QString &caption)
{
    if (widget())
        widget()->setWindowTitle(caption);
}

void TForm::SetModalResult(int result)
{
    m_modalResult = result;
    // A non-zero result closes a modal window, which ends ShowModal's loop; otherwise the result
    // is only stored.
    if (result != mrNone && m_modal && widget())
        widget()->close();
}

void TForm::Show()
{
    if (!widget())
        return;
    // Centring happens once, on the first Show, for every position except poDesigned, using the
    // primary screen's available area.
    if (!m_positioned && m_position != poDesigned) {
        m_positioned = true;
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect r = widget()->frameGeometry();
            r.moveCenter(screen->availableGeometry().center());
            widget()->move(r.topLeft());
        }
    }
    widget()->show();
}

void TForm::Hide()
{
    if (widget())
        widget()->hide();
}

void TForm::Close()
{
    if (widget())
        widget()->close();
}

int TForm::ShowModal()
{
    // A nested call while already modal returns mrNone at once.
    if (!widget() || m_modal)
        return mrNone;
    m_modalResult = mrNone;
    m_modal = true;
    widget()->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    // The guard detects the widget being deleted while the loop runs.
    QPointer<QWidget> guard = widget();
    Show();
    while (guard && guard->isVisible() && m_modalResult == mrNone)
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    if (guard) {
        guard->hide();
        guard->setWindowModality(Qt::NonModal);
    }
    m_modal = false;
    // A window closed without a result counts as mrCancel.
    if (m_modalResult == mrNone)
        m_modalResult = mrCancel;
    return m_modalResult;
}

bool TForm::event(QEvent *event)
{
    if (event->type() == TMessageEvent::eventType()) {
        MessageReceived(*static_cast<TMessageEvent *>(event));
        return true;
    }
    return TWinControl::event(event);
}

bool TForm::widgetEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
        // Only a Show caused by the program, not a spontaneous one from the window system, fires
        // OnShow.
        if (!static_cast<QShowEvent *>(event)->spontaneous())
            OnShow(this);
        break;
    case QEvent::Close:
        OnClose(this);
        break;
    case QEvent::KeyPress:
        // With preview on, previewKey has already handled the window's key presses, so they are
        // not run twice.
        if (!m_keyPreview)
            return keyDown(static_cast<QKeyEvent *>(event));
        break;
    case QEvent::Resize:
        placeMenu();
        break;
    default:
        break;
    }
    return false;
}

void TForm::SetKeyPreview(bool preview)
{
    if (preview == m_keyPreview)
        return;
    m_keyPreview = preview;
    // The filter is created on first use and kept for later toggles.
    if (!m_keyPreviewFilter)
        m_keyPreviewFilter = std::make_unique<KeyPreviewFilter>(this);
    if (preview)
        qApp->installEventFilter(m_keyPreviewFilter.get());
    else
        qApp->removeEventFilter(m_keyPreviewFilter.get());
}

bool TForm::keyDown(QKeyEvent *event)
{
    int key = event->key();
    // A key whose handler failed has done all it will.
    if (!RunGuarded([&] { OnKeyDown(this, key, int(event->modifiers())); }) || key == 0)
        return true;
    const QString text = event->text();
    // Only single characters typed without Ctrl or Alt go on to OnKeyPress; the rest pass on
    // unhandled.
    if (text.size() != 1 || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    QChar ch = text.at(0);
    if (!RunGuarded([&] { OnKeyPress(this, ch); }))
        return true;
    // A handler that sets ch to null consumes the key.
    return ch.isNull();
}

TMainMenu *TForm::Menu() const
{
    return m_menu;
}

void TForm::SetMenu(TMainMenu *menu)
{
    // The old bar is hidden, not deleted.
    if (m_menu && m_menu != menu && m_menu->menuBar())
        m_menu->menuBar()->hide();
    m_menu = menu;
    placeMenu();
}

void TForm::placeMenu()
{
    if (!widget())
        return;
    QMenuBar *bar = m_menu ? m_menu->menuBar() : nullptr;
    if (bar && bar->parentWidget() != widget())
        bar->setParent(widget());
    // The height comes from the bar's size hint, or 0 without a menu.
    const int height = bar ? bar->sizeHint().height() : 0;
    if (bar) {
        bar->setGeometry(0, 0, widget()->width(), height);
        bar->show();
    }
    // Aligned controls start below the bar.
    if (widget()->contentsMargins().top() != height) {
        widget()->setContentsMargins(0, height, 0, 0);
        Realign();
    }
}

TWinControl *TForm::ActiveControl() const
{
    QWidget *focus = widget() ? widget()->focusWidget() : nullptr;
    // Walks up from the focus widget until a widget belongs to a TWinControl the form owns, so
    // focus on an inner Qt child still maps to its control.
    for (; focus && focus != widget(); focus = focus->parentWidget()) {
        for (TComponent *c : Components()) {
            auto *control = qobject_cast<TWinControl *>(c);
            if (control && control->widget() == focus)
                return control;
        }
    }
    return nullptr;
}

void TForm::SelectNext(bool goForward)
{
    if (!widget())
        return;
    QWidget *start = widget()->focusWidget() ? widget()->focusWidget() : widget();
    QWidget *next = start;
    // Stops at the first widget in the chain that takes tab focus and is enabled, visible and
    // inside the window; after a full round without one, focus stays where it is.
    do {
        next = goForward ? next->nextInFocusChain() : next->previousInFocusChain();
        const bool takesTab = (next->focusPolicy() & Qt::TabFocus) && next->isEnabled()
            && next->isVisibleTo(widget()) && widget()->isAncestorOf(next);
        if (takesTab) {
            next->setFocus(goForward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    } while (next != start);
}

bool TForm::previewKey(QObject *watched, QEvent *event)
{
    // Key preview: the window sees the keys of its controls before they do.
    // An ignored key travels on to the parents as the same event; a new key
    // may reuse the old one's address, so only a parent of the last key's
    // receiver seeing that address again is the same key, and never the
    // first receiver of keys (the focus widget, else the window).
    if (!m_keyPreview || event->type() != QEvent::KeyPress || !watched->isWidgetType() || !widget()
        || !(watched == widget() || widget()->isAncestorOf(static_cast<QWidget *>(watched))))
        return false;
    auto *target = static_cast<QWidget *>(watched);
    auto *last = qobject_cast<QWidget *>(m_lastKeyTarget.data());
    QWidget *firstReceiver = QApplication::focusWidget() ? QApplication::focusWidget() : widget();
    const bool travelling = event == m_lastKey && last && target != last
        && target->isAncestorOf(last) && target != firstReceiver;
    if (travelling)
        return false;
    // Recorded so that a later arrival of this event at a parent is recognised as the same key.
    m_lastKey = event;
    m_lastKeyTarget = watched;
    return keyDown(static_cast<QKeyEvent *>(event));
}

TDataModule::TDataModule(TComponent *owner)
    : TComponent(owner)
{
    registerStandardControls();
}

TDataModule::~TDataModule()
{
    // Runs before the base destructor frees the owned components, so handlers still see them.
    OnDestroy(this);
}

void TDataModule::AfterConstruction()
{
    loadFormResources(this);
    OnCreate(this);
}

TCursorGuard::TCursorGuard()
{
    // Qt stacks override cursors, so nested guards restore them in order.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}
TCursorGuard::~TCursorGuard()
{
    QApplication::restoreOverrideCursor();
}

} // namespace plat
