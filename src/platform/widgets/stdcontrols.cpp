/*
 * Wraps Qt widgets as the platform's standard controls. Each constructor hands a new Qt widget to
 * its TControl or TWinControl base and sets a default size. Properties map onto that widget
 * through a private accessor that casts widget() back, and most accessors check it for null,
 * returning an empty value or doing nothing. Signal connections made in the constructors turn user
 * actions into Click, OnChange, OnDblClick or OnClickCheck.
 */
#include "platform/widgets/stdcontrols.h"

#include "platform/data/editmask.h"
#include "platform/widgets/dialogs.h"
#include "platform/widgets/form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace plat {

TPanel::TPanel(TComponent *owner)
    : TWinControl(owner, new QFrame)
    , m_caption(new QLabel(widget()))
{
    auto *frame = static_cast<QFrame *>(widget());
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_caption->setAlignment(Qt::AlignCenter);
    // The caption fills the whole frame, so it lets mouse events through and is lowered below its
    // siblings. Controls placed on the panel stay clickable and are drawn above the text.
    m_caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_caption->lower();
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_caption);
    SetBounds(0, 0, 185, 41);
}

QString TPanel::Caption() const
{
    return m_caption->text();
}
void TPanel::SetCaption(const QString &caption)
{
    m_caption->setText(caption);
}

TLabel::TLabel(TComponent *owner)
    : TControl(owner, new QLabel)
{
    SetBounds(0, 0, 32, 13);
}

QLabel *TLabel::label() const
{
    return static_cast<QLabel *>(widget());
}
QString TLabel::Caption() const
{
    return label() ? label()->text() : QString();
}

void TLabel::SetCaption(const QString &caption)
{
    if (!label())
        return;
    label()->setText(caption);
    label()->adjustSize();
}

TEdit::TEdit(TComponent *owner)
    : TWinControl(owner, new QLineEdit)
{
    SetTabStop(true);
    SetBounds(0, 0, 121, 21);
    // textChanged fires for changes from code as well as typing, so SetText also raises OnChange.
    connect(edit(), &QLineEdit::textChanged, this, [this] { OnChange(this); });
}

QLineEdit *TEdit::edit() const
{
    return static_cast<QLineEdit *>(widget());
}
QString TEdit::Text() const
{
    return edit() ? edit()->text() : QString();
}
void TEdit::SetText(const QString &text)
{
    if (edit())
        edit()->setText(text);
}
bool TEdit::ReadOnly() const
{
    return edit() && edit()->isReadOnly();
}
void TEdit::SetReadOnly(bool readOnly)
{
    if (edit())
        edit()->setReadOnly(readOnly);
}
int TEdit::MaxLength() const
{
    // 32767 stands for no limit: the setter stores it for zero or negative lengths, and the getter
    // turns 32767 or more back into 0. For example, SetMaxLength(0) stores 32767 and reads back as
    // 0, while SetMaxLength(10) reads back as 10.
    return edit() && edit()->maxLength() < 32767 ? edit()->maxLength() : 0;
}
void TEdit::SetMaxLength(int length)
{
    if (edit())
        edit()->setMaxLength(length > 0 ? length : 32767);
}

void TEdit::SetEditMask(const QString &mask)
{
    m_editMask = mask;
    // The mask is kept as written for EditMask to return, while the line edit gets the form
    // TEditMask converts it to.
    if (edit())
        edit()->setInputMask(TEditMask(mask).QtInputMask());
}

TMaskEdit::TMaskEdit(TComponent *owner)
    : TEdit(owner)
{ }

TMemo::TMemo(TComponent *owner)
    : TWinControl(owner, new QPlainTextEdit)
{
    SetTabStop(true);
    SetBounds(0, 0, 185, 89);
}

QPlainTextEdit *TMemo::memo() const
{
    return static_cast<QPlainTextEdit *>(widget());
}
QStringList TMemo::Lines() const
{
    const QString text = Text();
    // An empty text gives no lines rather than one empty line; any other text splits on newline.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}
void TMemo::SetLines(const QStringList &lines)
{
    SetText(lines.join(QLatin1Char('\n')));
}
QString TMemo::Text() const
{
    return memo() ? memo()->toPlainText() : QString();
}
void TMemo::SetText(const QString &text)
{
    if (memo())
        memo()->setPlainText(text);
}
bool TMemo::ReadOnly() const
{
    return memo() && memo()->isReadOnly();
}
void TMemo::SetReadOnly(bool readOnly)
{
    if (memo())
        memo()->setReadOnly(readOnly);
}

TComboBox::TComboBox(TComponent *owner)
    : TWinControl(owner, new QComboBox)
{
    SetTabStop(true);
    // Starts editable, matching the default csDropDown. NoInsert keeps Return from adding the
    // typed text as a new item.
    combo()->setEditable(true);
    combo()->setInsertPolicy(QComboBox::NoInsert);
    SetBounds(0, 0, 145, 21);
    connect(combo(), &QComboBox::currentIndexChanged, this, [this] { OnChange(this); });
}

QComboBox *TComboBox::combo() const
{
    return static_cast<QComboBox *>(widget());
}

QStringList TComboBox::Items() const
{
    QStringList items;
    for (int i = 0; combo() && i < combo()->count(); ++i)
        items.append(combo()->itemText(i));
    return items;
}

void TComboBox::SetItems(const QStringList &items)
{
    if (!combo())
        return;
    // Clearing the combo also clears its edit text, so the text is saved first and restored if the
    // combo is editable. The index is set to -1 so no item stays selected.
    const QString text = combo()->currentText();
    combo()->clear();
    combo()->addItems(items);
    combo()->setCurrentIndex(-1);
    if (combo()->isEditable())
        combo()->setEditText(text);
}

int TComboBox::ItemIndex() const
{
    return combo() ? combo()->currentIndex() : -1;
}
void TComboBox::SetItemIndex(int index)
{
    if (combo())
        combo()->setCurrentIndex(index >= 0 && index < combo()->count() ? index : -1);
}
QString TComboBox::Text() const
{
    return combo() ? combo()->currentText() : QString();
}
void TComboBox::SetText(const QString &text)
{
    if (!combo())
        return;
    // An editable combo shows any text. A list-style one can only select, and findText gives -1
    // for text not in the list, which leaves nothing selected.
    if (combo()->isEditable())
        combo()->setEditText(text);
    else
        combo()->setCurrentIndex(combo()->findText(text));
}

void TComboBox::SetStyle(TComboBoxStyle style)
{
    m_style = style;
    // Owner-drawn styles keep the list behaviour of the style they replace:
    // variable came from drop-down (editable), fixed from drop-down list.
    if (combo())
        combo()->setEditable(style == csDropDown || style == csSimple
                             || style == csOwnerDrawVariable);
}

TCheckBox::TCheckBox(TComponent *owner)
    : TWinControl(owner, new QCheckBox)
{
    SetTabStop(true);
    SetBounds(0, 0, 97, 17);
    // clicked fires for user clicks and click() but not for setChecked, so SetChecked from code
    // does not run Click.
    connect(box(), &QCheckBox::clicked, this, [this] { RunGuarded([this] { Click(); }); });
}

QCheckBox *TCheckBox::box() const
{
    return static_cast<QCheckBox *>(widget());
}
QString TCheckBox::Caption() const
{
    return box() ? box()->text() : QString();
}
void TCheckBox::SetCaption(const QString &caption)
{
    if (box())
        box()->setText(caption);
}
bool TCheckBox::Checked() const
{
    return box() && box()->isChecked();
}
void TCheckBox::SetChecked(bool checked)
{
    if (box())
        box()->setChecked(checked);
}

TRadioButton::TRadioButton(TComponent *owner)
    : TWinControl(owner, new QRadioButton)
{
    SetBounds(0, 0, 113, 17);
    connect(button(), &QRadioButton::clicked, this, [this] { RunGuarded([this] { Click(); }); });
}

QRadioButton *TRadioButton::button() const
{
    return static_cast<QRadioButton *>(widget());
}
QString TRadioButton::Caption() const
{
    return button() ? button()->text() : QString();
}
void TRadioButton::SetCaption(const QString &caption)
{
    if (button())
        button()->setText(caption);
}
bool TRadioButton::Checked() const
{
    return button() && button()->isChecked();
}
void TRadioButton::SetChecked(bool checked)
{
    if (!button())
        return;
    // Qt refuses to uncheck an exclusive button directly.
    button()->setAutoExclusive(false);
    button()->setChecked(checked);
    button()->setAutoExclusive(true);
    if (!checked || !Parent())
        return;
    // Unchecks the other radio buttons under the same Parent. Each recursive call passes false, so
    // it returns before reaching this loop again.
    for (TControl *sibling : Parent()->Controls()) {
        if (auto *radio = qobject_cast<TRadioButton *>(sibling); radio && radio != this)
            radio->SetChecked(false);
    }
}

TListBox::TListBox(TComponent *owner)
    : TWinControl(owner, new QListWidget)
{
    SetTabStop(true);
    SetBounds(0, 0, 121, 97);
    // Item clicks call Click directly here, not through RunGuarded as the buttons do.
    connect(list(), &QListWidget::itemClicked, this, [this] { Click(); });
    connect(list(), &QListWidget::itemDoubleClicked, this, [this] { OnDblClick(this); });
}

QListWidget *TListBox::list() const
{
    return static_cast<QListWidget *>(widget());
}

QStringList TListBox::Items() const
{
    QStringList items;
    for (int i = 0; list() && i < list()->count(); ++i)
        items.append(list()->item(i)->text());
    return items;
}

void TListBox::SetItems(const QStringList &items)
{
    if (!list())
        return;
    list()->clear();
    for (const QString &text : items)
        AddItem(text);
}

int TListBox::Count() const
{
    return list() ? list()->count() : 0;
}

int TListBox::AddItem(const QString &text)
{
    if (!list())
        return -1;
    auto *item = new QListWidgetItem(text);
    // The check state is set before the item is added, so the list emits no itemChanged for it and
    // AddItem never raises OnClickCheck.
    if (qobject_cast<TCheckListBox *>(this)) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    list()->addItem(item);
    if (m_sorted)
        list()->sortItems();
    // The row is read after sorting, so with Sorted set it is the item's sorted position; for
    // example, adding "a" to "b", "c" returns 0.
    return list()->row(item);
}

void TListBox::DeleteItem(int index)
{
    if (list() && index >= 0 && index < list()->count())
        delete list()->takeItem(index);
}

void TListBox::Clear()
{
    if (list())
        list()->clear();
}

int TListBox::ItemIndex() const
{
    return list() ? list()->currentRow() : -1;
}

void TListBox::SetItemIndex(int index)
{
    if (!list())
        return;
    // An out-of-range index, -1 included, leaves no current row and clears every selected item
    // too.
    if (index < 0 || index >= list()->count()) {
        list()->setCurrentRow(-1);
        list()->clearSelection();
        return;
    }
    list()->setCurrentRow(index);
}

void TListBox::SetMultiSelect(bool multi)
{
    m_multiSelect = multi;
    if (list())
        list()->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection
                                       : QAbstractItemView::SingleSelection);
}

bool TListBox::Selected(int index) const
{
    return list() && index >= 0 && index < list()->count() && list()->item(index)->isSelected();
}

void TListBox::SetSelected(int index, bool selected)
{
    if (list() && index >= 0 && index < list()->count())
        list()->item(index)->setSelected(selected);
}

int TListBox::SelCount() const
{
    return list() ? int(list()->selectedItems().size()) : 0;
}

void TListBox::SetSorted(bool sorted)
{
    m_sorted = sorted;
    if (sorted && list())
        list()->sortItems();
}

void TListBox::SetItemHeight(int height)
{
    // Heights below 1 become 1. The height is applied as a style sheet rule for each item, which
    // replaces any style sheet set on the list before.
    m_itemHeight = std::max(1, height);
    if (list())
        list()->setStyleSheet(
            QStringLiteral("QListWidget::item { height: %1px; }").arg(m_itemHeight));
}

TCheckListBox::TCheckListBox(TComponent *owner)
    : TListBox(owner)
{
    connect(list(), &QListWidget::itemChanged, this, [this] {
        // itemChanged fires for any change to an item. The guard held in SetChecked keeps checks
        // set from code from raising OnClickCheck.
        if (!m_settingChecks.isLocked())
            OnClickCheck(this);
    });
}

bool TCheckListBox::Checked(int index) const
{
    return list() && index >= 0 && index < list()->count()
        && list()->item(index)->checkState() == Qt::Checked;
}

void TCheckListBox::SetChecked(int index, bool checked)
{
    if (!list() || index < 0 || index >= list()->count())
        return;
    const GuardLocker locker(m_settingChecks);
    list()->item(index)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

QStringList TCheckListBox::CheckedItems() const
{
    QStringList items;
    for (int i = 0; i < Count(); ++i) {
        if (Checked(i))
            items.append(list()->item(i)->text());
    }
    return items;
}

TSpeedButton::TSpeedButton(TComponent *owner)
    : TControl(owner, new QToolButton)
{
    static_cast<QToolButton *>(widget())->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    SetBounds(0, 0, 23, 22);
    connect(button(), &QAbstractButton::clicked, this, [this] { RunGuarded([this] { Click(); }); });
}

QAbstractButton *TSpeedButton::button() const
{
    return static_cast<QAbstractButton *>(widget());
}
QString TSpeedButton::Caption() const
{
    return button() ? button()->text() : QString();
}
void TSpeedButton::SetCaption(const QString &caption)
{
    if (button())
        button()->setText(caption);
}

void TSpeedButton::SetGlyph(const QImage &glyph)
{
    m_glyph = glyph;
    applyGlyph();
}

void TSpeedButton::SetNumGlyphs(int count)
{
    // Counts outside 1..4 are clamped, so applyGlyph never divides the width by zero.
    m_numGlyphs = std::clamp(count, 1, 4);
    applyGlyph();
}

void TSpeedButton::SetFlat(bool flat)
{
    m_flat = flat;
    if (auto *tool = qobject_cast<QToolButton *>(button()))
        tool->setAutoRaise(flat);
}

void TSpeedButton::applyGlyph()
{
    if (!button())
        return;
    QIcon icon;
    if (!m_glyph.isNull()) {
        // Images side by side: normal, then disabled; the bottom-left pixel
        // is the transparent colour.
        const int w = m_glyph.width() / m_numGlyphs;
        // Cuts image index out of the strip, w pixels wide starting at x = index * w. For example,
        // a 32 by 16 glyph with NumGlyphs 2 gives w = 16: part(0) covers x 0 to 15 and part(1)
        // covers x 16 to 31.
        const auto part = [&](int index) {
            QImage image = m_glyph.copy(index * w, 0, w, m_glyph.height())
                               .convertToFormat(QImage::Format_ARGB32);
            // The key colour is the bottom-left pixel of the whole strip. Matching ignores alpha,
            // and each pixel of that colour becomes fully transparent.
            const QRgb transparent = m_glyph.pixel(0, m_glyph.height() - 1);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if ((image.pixel(x, y) & 0xFFFFFF) == (transparent & 0xFFFFFF))
                        image.setPixel(x, y, 0);
            return QPixmap::fromImage(image);
        };
        icon.addPixmap(part(0), QIcon::Normal);
        // With a single image no disabled pixmap is added, so Qt derives the disabled look from
        // the normal one.
        if (m_numGlyphs > 1)
            icon.addPixmap(part(1), QIcon::Disabled);
    }
    // A null glyph sets an empty icon, which clears any earlier one; the icon size is only changed
    // for a real glyph.
    button()->setIcon(icon);
    if (!m_glyph.isNull())
        button()->setIconSize(QSize(m_glyph.width() / m_numGlyphs, m_glyph.height()));
}

void TSpeedButton::Click()
{
    TControl::Click();
    if (m_modalResult == mrNone)
        return;
    // After the click handler runs, walks up the Parent chain to the nearest TForm and gives it
    // this button's modal result. A button with mrNone leaves the form alone.
    for (TWinControl *p = Parent(); p; p = p->Parent()) {
        if (auto *form = qobject_cast<TForm *>(p)) {
            form->SetModalResult(m_modalResult);
            break;
        }
    }
}

TBitBtn::TBitBtn(TComponent *owner)
    : TSpeedButton(owner)
{
    widget()->setFocusPolicy(Qt::StrongFocus);
    SetBounds(0, 0, 75, 25);
}

} // namespace plat
