/*
 * Gives the system's dialogs their shared behaviour. On creation a dialog takes the owning program
 * window's broker and date settings and the owner form's caption, then translates itself once.
 * Enter moves to the next control. F2 to F4, whether typed or posted as window messages by the
 * lookup edits, reach the same overridable handlers. On showing, when a converter is active, every
 * combo box after the first is redisplayed with just the first column of its selected item.
 */
#include "single/kvdialogcf.h"

#include "platform/data/dataset.h"
#include "platform/data/datasource.h"
#include "platform/widgets/dbgrids.h"
#include "platform/widgets/grids.h"
#include "platform/widgets/stdcontrols.h"
#include "platform/widgets/wwdbcombo.h"
#include "root/radicalcf.h"

#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace zami {

namespace {

bool isMemoOrGrid(const plat::TWinControl *control)
{
    if (qobject_cast<const plat::TMemo *>(control) || qobject_cast<const plat::TDBGrid *>(control)
        || qobject_cast<const plat::TStringGrid *>(control))
        return true;
    // Data-aware and rich memos are multi-line text widgets too.
    const QWidget *w = control ? control->widget() : nullptr;
    // A null control gives a null widget, and qobject_cast of null is null, so null answers false.
    return qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QTextEdit *>(w);
}

void focusIfPossible(plat::TWinControl *control)
{
    // A control that is disabled, hidden or without a widget leaves the focus where it is.
    if (control && control->widget() && control->widget()->isEnabled()
        && control->widget()->isVisible())
        control->SetFocus();
}

} // namespace

TfrmKVDialog::TfrmKVDialog(plat::TComponent *owner)
    : TKVForm(owner)
{ }

void TfrmKVDialog::FormCreate(QObject *sender)
{
    TKVForm::FormCreate(sender);
    // An owner that is not a program window leaves Brokers null and the date settings at their
    // defaults, while any form owner still lends its caption.
    if (auto *window = qobject_cast<TfrmRadical *>(Owner())) {
        Brokers = window->Brokers;
        DateStyle = window->DateStyle;
        DateSeparator = window->DateSeparator;
    }
    ConvertOnce();
    if (auto *window = qobject_cast<plat::TForm *>(Owner()))
        SetCaption(window->Caption());
}

void TfrmKVDialog::HandleF2Key(int &, plat::TWinControl *Control)
{
    focusIfPossible(Control);
}

void TfrmKVDialog::HandleF3Key(int &, plat::TWinControl *Control)
{
    focusIfPossible(Control);
}

void TfrmKVDialog::HandleF4Key(int &, plat::TWinControl *Control)
{
    focusIfPossible(Control);
}

void TfrmKVDialog::FormKeyDown(QObject *, int &Key, int)
{
    switch (Key) {
    case Qt::Key_F2:
        HandleF2Key(Key, ActiveControl());
        break;
    case Qt::Key_F3:
        HandleF3Key(Key, ActiveControl());
        break;
    case Qt::Key_F4:
        HandleF4Key(Key, ActiveControl());
        break;
    default:
        break;
    }
}

void TfrmKVDialog::FormKeyPress(QObject *, QChar &Key)
{
    if (Key != u'\r')
        return;
    // Enter inside a memo or a grid, or inside an editor whose parent is one, is left to that
    // control.
    const plat::TWinControl *control = ActiveControl();
    // A grid's own editor sits on the grid.
    if (isMemoOrGrid(control) || (control && isMemoOrGrid(control->Parent())))
        return;
    // Clearing the key consumes Enter so the control never sees it, and SelectNext(true) moves on
    // in tab order.
    Key = QChar();
    SelectNext(true);
}

void TfrmKVDialog::FormShow(QObject *sender)
{
    TKVForm::FormShow(sender);
    // Without a converter, or with both conversion kinds off, the combo boxes are left as they
    // are.
    if (!KvConverter
        || (KvConverter->UIConvertKind() == uckNone && KvConverter->DataConvertKind() == dckNone))
        return;
    bool first = true;
    for (plat::TComponent *component : Components()) {
        auto *combo = qobject_cast<plat::TwwDBCustomComboBox *>(component);
        if (!combo)
            continue;
        // The first combo box keeps what it shows.
        if (first) {
            first = false;
            continue;
        }
        try {
            plat::TField *field = combo->Field();
            if (!field || !field->DataSet() || !field->DataSet()->Active()
                || combo->ItemIndex() < 0)
                continue;
            const QString item = combo->Items().value(combo->ItemIndex());
            // Items hold tab-separated columns, so "01\tCash" shows as "01".
            combo->SetText(item.section(u'\t', 0, 0));
        } catch (const std::exception &) {
            // What a combo box shows is cosmetic here.
        }
    }
}

void TfrmKVDialog::MessageReceived(plat::TMessageEvent &message)
{
    // The handlers get a local key, so any change they make to it is dropped; other messages,
    // F11's included, are ignored.
    plat::TWinControl *control = ControlOfMessage(message.LParam);
    int key = 0;
    switch (message.Msg) {
    case WM_F2KEY:
        key = Qt::Key_F2;
        HandleF2Key(key, control);
        break;
    case WM_F3KEY:
        key = Qt::Key_F3;
        HandleF3Key(key, control);
        break;
    case WM_F4KEY:
        key = Qt::Key_F4;
        HandleF4Key(key, control);
        break;
    default:
        break;
    }
}

} // namespace zami
