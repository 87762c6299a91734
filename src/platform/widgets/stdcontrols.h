#pragma once

#include "platform/core/guard.h"
#include "platform/widgets/control.h"

#include <QImage>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QAbstractButton;
class QListWidget;
class QRadioButton;

namespace plat {

//! A container with a caption in its middle.
class TPanel : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
    explicit TPanel(TComponent *owner = nullptr);
    QString Caption() const;
    void SetCaption(const QString &caption);

private:
    QLabel *m_caption;
};

//! A text on the window.
class TLabel : public TControl
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
    explicit TLabel(TComponent *owner = nullptr);
    QString Caption() const;
    void SetCaption(const QString &caption);

private:
    QLabel *label() const;
};

//! A one-line text input; EditMask takes masks such as "9999/99/99;1; "
//! (9 optional digit, 0 required digit, then ";" keep-literals flag and the
//! blank character).
class TEdit : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
    Q_PROPERTY(QString EditMask READ EditMask WRITE SetEditMask)
    Q_PROPERTY(plat::Method OnChange READ getOnChange WRITE setOnChange)

public:
    explicit TEdit(TComponent *owner = nullptr);
    QString Text() const;
    void SetText(const QString &text);
    bool ReadOnly() const;
    void SetReadOnly(bool readOnly);
    int MaxLength() const;
    void SetMaxLength(int length);
    QString EditMask() const { return m_editMask; }
    void SetEditMask(const QString &mask);

    TNotifyEvent OnChange;
    PLAT_EVENT_ACCESSORS(OnChange)

protected:
    QPalette::ColorRole colorRole() const override { return QPalette::Base; }

private:
    QLineEdit *edit() const;
    QString m_editMask;
};

//! An edit with an edit mask.
class TMaskEdit : public TEdit
{
    Q_OBJECT
public:
    explicit TMaskEdit(TComponent *owner = nullptr);
};

//! A multi-line text input.
class TMemo : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(QStringList Lines READ Lines WRITE SetLines)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)

public:
    explicit TMemo(TComponent *owner = nullptr);
    QStringList Lines() const;
    void SetLines(const QStringList &lines);
    QString Text() const;
    void SetText(const QString &text);
    bool ReadOnly() const;
    void SetReadOnly(bool readOnly);

protected:
    QPalette::ColorRole colorRole() const override { return QPalette::Base; }

private:
    QPlainTextEdit *memo() const;
};

//! A drop-down list, editable unless its style is a list style.
class TComboBox : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(plat::TComboBoxStyle Style READ Style WRITE SetStyle)
    Q_PROPERTY(plat::Method OnChange READ getOnChange WRITE setOnChange)

public:
    explicit TComboBox(TComponent *owner = nullptr);
    virtual QStringList Items() const;
    //! Replaces the items; the selected index is lost as the platform's is.
    virtual void SetItems(const QStringList &items);
    int ItemIndex() const;
    void SetItemIndex(int index);
    QString Text() const;
    void SetText(const QString &text);
    TComboBoxStyle Style() const { return m_style; }
    virtual void SetStyle(TComboBoxStyle style);

    TNotifyEvent OnChange;
    PLAT_EVENT_ACCESSORS(OnChange)

protected:
    QPalette::ColorRole colorRole() const override { return QPalette::Base; }

private:
    QComboBox *combo() const;
    TComboBoxStyle m_style = csDropDown;
};

//! A check box with its caption.
class TCheckBox : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)

public:
    explicit TCheckBox(TComponent *owner = nullptr);
    QString Caption() const;
    void SetCaption(const QString &caption);
    bool Checked() const;
    void SetChecked(bool checked);

private:
    QCheckBox *box() const;
};

//! A radio button; checking it unchecks the other radio buttons of its parent.
class TRadioButton : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)

public:
    explicit TRadioButton(TComponent *owner = nullptr);
    QString Caption() const;
    void SetCaption(const QString &caption);
    bool Checked() const;
    void SetChecked(bool checked);

private:
    QRadioButton *button() const;
};

//! A list of texts; one or (MultiSelect) several selected.
class TListBox : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(bool MultiSelect READ MultiSelect WRITE SetMultiSelect)
    Q_PROPERTY(bool Sorted READ Sorted WRITE SetSorted)
    Q_PROPERTY(plat::TListBoxStyle Style READ Style WRITE SetStyle)
    Q_PROPERTY(int ItemHeight READ ItemHeight WRITE SetItemHeight)
    Q_PROPERTY(plat::Method OnDblClick READ getOnDblClick WRITE setOnDblClick)

public:
    explicit TListBox(TComponent *owner = nullptr);
    QStringList Items() const;
    void SetItems(const QStringList &items);
    int Count() const;
    //! Appends an item; its index.
    int AddItem(const QString &text);
    void DeleteItem(int index);
    void Clear();
    int ItemIndex() const;
    void SetItemIndex(int index);
    bool MultiSelect() const { return m_multiSelect; }
    void SetMultiSelect(bool multi);
    bool Selected(int index) const;
    void SetSelected(int index, bool selected);
    int SelCount() const;
    bool Sorted() const { return m_sorted; }
    //! Sorts the items now and keeps new ones in order.
    void SetSorted(bool sorted);
    TListBoxStyle Style() const { return m_style; }
    void SetStyle(TListBoxStyle style) { m_style = style; }
    int ItemHeight() const { return m_itemHeight; }
    void SetItemHeight(int height);

    TNotifyEvent OnDblClick;
    PLAT_EVENT_ACCESSORS(OnDblClick)

protected:
    QPalette::ColorRole colorRole() const override { return QPalette::Base; }
    QListWidget *list() const;

private:
    TListBoxStyle m_style = lbStandard;
    int m_itemHeight = 13;
    bool m_multiSelect = false;
    bool m_sorted = false;
};

//! A list box whose items carry check marks.
class TCheckListBox : public TListBox
{
    Q_OBJECT
    Q_PROPERTY(plat::Method OnClickCheck READ getOnClickCheck WRITE setOnClickCheck)

public:
    explicit TCheckListBox(TComponent *owner = nullptr);
    bool Checked(int index) const;
    void SetChecked(int index, bool checked);
    //! The texts of the checked items in list order.
    QStringList CheckedItems() const;

    //! The user changed a check mark.
    TNotifyEvent OnClickCheck;
    PLAT_EVENT_ACCESSORS(OnClickCheck)

private:
    Guard m_settingChecks;
};

//! A push button with a glyph (NumGlyphs images side by side: normal,
//! disabled) and an optional modal result for its window.
class TSpeedButton : public TControl
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QImage Glyph READ Glyph WRITE SetGlyph)
    Q_PROPERTY(int NumGlyphs READ NumGlyphs WRITE SetNumGlyphs)
    Q_PROPERTY(bool Flat READ Flat WRITE SetFlat)
    Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)

public:
    explicit TSpeedButton(TComponent *owner = nullptr);
    QString Caption() const;
    void SetCaption(const QString &caption);
    QImage Glyph() const { return m_glyph; }
    void SetGlyph(const QImage &glyph);
    int NumGlyphs() const { return m_numGlyphs; }
    void SetNumGlyphs(int count);
    bool Flat() const { return m_flat; }
    void SetFlat(bool flat);
    int ModalResult() const { return m_modalResult; }
    void SetModalResult(int result) { m_modalResult = result; }
    //! Presses the button as a click does.
    Q_INVOKABLE void Click();

private:
    void applyGlyph();
    QAbstractButton *button() const;
    QImage m_glyph;
    int m_numGlyphs = 1;
    int m_modalResult = 0;
    bool m_flat = false;
};

//! A button with a glyph that takes the keyboard focus; Return presses the
//! default button of its window, Escape the cancel button.
class TBitBtn : public TSpeedButton
{
    Q_OBJECT
    Q_PROPERTY(bool Default READ Default WRITE SetDefault)
    Q_PROPERTY(bool Cancel READ Cancel WRITE SetCancel)

public:
    explicit TBitBtn(TComponent *owner = nullptr);
    bool Default() const { return m_default; }
    void SetDefault(bool isDefault) { m_default = isDefault; }
    bool Cancel() const { return m_cancel; }
    void SetCancel(bool cancel) { m_cancel = cancel; }

private:
    bool m_default = false;
    bool m_cancel = false;
};

} // namespace plat
