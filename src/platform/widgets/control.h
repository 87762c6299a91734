#pragma once

#include "platform/components/component.h"
#include "platform/core/guard.h"
#include "platform/data/datasource.h"
#include "platform/widgets/graphics.h"

#include <QPointer>
#include <QWidget>

namespace plat {

class TPopupMenu;
class TWinControl;

//! A visual component: a TComponent that drives one Qt widget. The owner
//! (life and name scope) is the TComponent owner; the visual parent is the
//! Parent property, the widget's parent.
class TControl : public TComponent
{
    Q_OBJECT
    Q_MOC_INCLUDE("platform/widgets/menus.h")
    Q_PROPERTY(plat::TWinControl *Parent READ Parent WRITE SetParent)
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(bool ShowHint READ ShowHint WRITE SetShowHint)
    Q_PROPERTY(plat::TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(plat::TFont *Font READ Font WRITE SetFont)
    Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
    Q_PROPERTY(plat::TAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(plat::TPopupMenu *PopupMenu READ PopupMenu WRITE SetPopupMenu)
    Q_PROPERTY(plat::TCursor Cursor READ Cursor WRITE SetCursor)
    Q_PROPERTY(plat::Method OnClick READ getOnClick WRITE setOnClick)

public:
    //! Takes the widget over; it lives as long as the control or its visual parent.
    TControl(TComponent *owner, QWidget *widget);
    ~TControl() override;

    QWidget *widget() const { return m_widget; }
    TWinControl *Parent() const { return m_parent; }
    void SetParent(TWinControl *parent);
    int Left() const;
    void SetLeft(int left);
    int Top() const;
    void SetTop(int top);
    int Width() const;
    void SetWidth(int width);
    int Height() const;
    void SetHeight(int height);
    void SetBounds(int left, int top, int width, int height);
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    QString Hint() const { return m_hint; }
    void SetHint(const QString &hint);
    bool ShowHint() const { return m_showHint; }
    void SetShowHint(bool show);
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    TFont *Font() const { return m_font; }
    //! Copies the settings of font.
    void SetFont(TFont *font);
    bool ParentFont() const { return m_parentFont; }
    void SetParentFont(bool parentFont);
    TAlign Align() const { return m_align; }
    void SetAlign(TAlign align);
    //! The menu a right click or the menu key opens over the control (when
    //! its AutoPopup is on); the control's own context menu gives way to it.
    TPopupMenu *PopupMenu() const;
    void SetPopupMenu(TPopupMenu *menu);
    //! The mouse pointer over the control.
    TCursor Cursor() const { return m_cursor; }
    void SetCursor(TCursor cursor);

    TNotifyEvent OnClick;
    PLAT_EVENT_ACCESSORS(OnClick)

protected:
    //! The palette role the Color property paints.
    virtual QPalette::ColorRole colorRole() const { return QPalette::Window; }
    //! Calls OnClick.
    void Click();
    void applyColor();

private:
    friend class TWinControl;
    void applyFont();
    void applyVisible();
    void popUp(const QPoint &pos);

    QPointer<QWidget> m_widget;
    QPointer<TPopupMenu> m_popupMenu;
    TWinControl *m_parent = nullptr;
    TFont *m_font;
    TColor m_color = clBtnFace;
    TAlign m_align = alNone;
    TCursor m_cursor = crDefault;
    QString m_hint;
    bool m_visible = true;
    bool m_enabled = true;
    bool m_showHint = false;
    bool m_parentFont = true;
    Guard m_applyingParentFont;
};

//! A control that can hold other controls; lays out its aligned children.
class TWinControl : public TControl
{
    Q_OBJECT
    Q_PROPERTY(int TabOrder READ TabOrder WRITE SetTabOrder)
    Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)
    Q_PROPERTY(QString ImeName READ ImeName WRITE SetImeName)

public:
    TWinControl(TComponent *owner, QWidget *widget);
    ~TWinControl() override;

    //! The controls whose Parent this is, in the order they were parented.
    const QList<TControl *> &Controls() const { return m_controls; }
    int TabOrder() const { return m_tabOrder; }
    void SetTabOrder(int order) { m_tabOrder = order; }
    bool TabStop() const { return m_tabStop; }
    void SetTabStop(bool stop);
    QString ImeName() const { return m_imeName; }
    void SetImeName(const QString &name) { m_imeName = name; }
    //! Lays the aligned children out in the client area.
    void Realign();
    //! Gives the control the keyboard focus.
    Q_INVOKABLE void SetFocus();
    //! The widget the child controls' widgets live in.
    virtual QWidget *ClientWidget() const { return widget(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    //! A control took this one as its Parent (already in Controls()).
    virtual void ControlAdded(TControl *control) { }
    //! A control leaves this Parent (still in Controls()).
    virtual void ControlRemoved(TControl *control) { }

private:
    friend class TControl;

    QList<TControl *> m_controls;
    QString m_imeName;
    int m_tabOrder = -1;
    bool m_tabStop = false;
};

} // namespace plat
