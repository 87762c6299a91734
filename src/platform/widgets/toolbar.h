#pragma once

#include "platform/core/guard.h"
#include "platform/widgets/control.h"
#include "platform/widgets/graphics.h"
#include "platform/widgets/imagelist.h"
#include "platform/widgets/menus.h"

#include <QPointer>

class QToolButton;

namespace plat {

//! A button of a tool bar: a command, a check button, a drop-down with
//! DropdownMenu, or a separator.
class TToolButton : public TControl
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(plat::TToolButtonStyle Style READ Style WRITE SetStyle)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(plat::TPopupMenu *DropdownMenu READ DropdownMenu WRITE SetDropdownMenu)
    Q_PROPERTY(bool Down READ Down WRITE SetDown)
    Q_PROPERTY(bool Grouped READ Grouped WRITE SetGrouped)
    Q_PROPERTY(plat::TMenuItem *MenuItem READ MenuItem WRITE SetMenuItem)

public:
    explicit TToolButton(TComponent *owner = nullptr);
    QString Caption() const;
    void SetCaption(const QString &caption);
    TToolButtonStyle Style() const { return m_style; }
    void SetStyle(TToolButtonStyle style);
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);
    TPopupMenu *DropdownMenu() const { return m_dropdownMenu; }
    void SetDropdownMenu(TPopupMenu *menu);
    bool Down() const;
    //! Down of a grouped check button raises the other buttons of its group.
    void SetDown(bool down);
    bool Grouped() const { return m_grouped; }
    void SetGrouped(bool grouped) { m_grouped = grouped; }
    //! The menu item whose caption, state and click the button takes.
    TMenuItem *MenuItem() const { return m_menuItem; }
    void SetMenuItem(TMenuItem *item);
    //! Presses the button as a click does.
    Q_INVOKABLE void Click();
    //! Takes the image from the tool bar's image list.
    void applyImage();

private:
    QToolButton *button() const;
    QPointer<TPopupMenu> m_dropdownMenu;
    QPointer<TMenuItem> m_menuItem;
    TToolButtonStyle m_style = tbsButton;
    int m_imageIndex = -1;
    bool m_grouped = false;
};

//! A row of tool buttons laid out in the order they were placed.
class TToolBar : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(plat::TImageList *Images READ Images WRITE SetImages)
    Q_PROPERTY(int ButtonWidth READ ButtonWidth WRITE SetButtonWidth)
    Q_PROPERTY(int ButtonHeight READ ButtonHeight WRITE SetButtonHeight)
    Q_PROPERTY(bool ShowCaptions READ ShowCaptions WRITE SetShowCaptions)
    Q_PROPERTY(bool Flat READ Flat WRITE SetFlat)
    Q_PROPERTY(bool Wrapable READ Wrapable WRITE SetWrapable)

public:
    explicit TToolBar(TComponent *owner = nullptr);
    TImageList *Images() const { return m_images; }
    void SetImages(TImageList *images);
    int ButtonWidth() const { return m_buttonWidth; }
    void SetButtonWidth(int width);
    int ButtonHeight() const { return m_buttonHeight; }
    void SetButtonHeight(int height);
    bool ShowCaptions() const { return m_showCaptions; }
    void SetShowCaptions(bool show);
    bool Flat() const { return m_flat; }
    void SetFlat(bool flat);
    //! Buttons that do not fit the bar's width go on to further rows, and
    //! the bar grows to hold them all. Off unless set: a bar that is not
    //! asked to wrap keeps its height.
    bool Wrapable() const { return m_wrapable; }
    void SetWrapable(bool wrapable);
    int ButtonCount() const;
    TToolButton *Buttons(int index) const;
    //! Places the buttons left to right (in rows when wrapping); hidden ones take no room.
    void ArrangeButtons();

protected:
    void ControlAdded(TControl *control) override;
    void ControlRemoved(TControl *control) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<TImageList> m_images;
    int m_buttonWidth = 23;
    int m_buttonHeight = 22;
    bool m_showCaptions = false;
    bool m_flat = false;
    bool m_wrapable = false;
    int m_unwrappedHeight = 0;
    Guard m_arranging;
};

} // namespace plat
