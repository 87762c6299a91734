/*
 * Binds an edit, a combo box and a check box to one field of a data source through TFieldDataLink,
 * which looks the field up by name and passes the dataset's notifications to callbacks that each
 * control sets. Data goes out through OnDataChange, where each control's show() redraws from the
 * field, and comes in through OnUpdateData, which the link calls from UpdateRecord only while its
 * modified flag is set. A user change first asks Edit() to put the dataset in edit. When Edit()
 * refuses, Reset() drops the change and shows the field again.
 */
#include "platform/widgets/dbctrls.h"

#include "platform/widgets/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace plat {

void TFieldDataLink::SetFieldName(const QString &name)
{
    m_fieldName = name;
    // Looks the field up again at once, so a name set while the dataset is open takes effect and
    // any pending text is dropped.
    updateField();
}

void TFieldDataLink::updateField()
{
    TDataSet *ds = Active() ? DataSet() : nullptr;
    // Null when the link is inactive, the name is empty or the dataset has no such field; the
    // controls then show empty text or an unchecked box.
    m_field = ds && !m_fieldName.isEmpty() ? ds->FindField(m_fieldName) : nullptr;
    // Unwritten text belonged to the previous field, so it is discarded.
    m_modified = false;
    if (OnDataChange)
        OnDataChange();
}

bool TFieldDataLink::CanModify() const
{
    // A disabled data source blocks writes even on a writable field, so the controls still show
    // the value but refuse changes.
    return m_field && !m_field->ReadOnly() && m_field->IsDataField() && DataSource()
        && DataSource()->Enabled();
}

bool TFieldDataLink::Edit()
{
    if (!CanModify())
        return false;
    if (!Editing())
        DataSet()->Edit();
    // The dataset may fail to enter edit, so the state is read again rather than assumed.
    return Editing();
}

void TFieldDataLink::Reset()
{
    m_modified = false;
    if (OnDataChange)
        OnDataChange();
}

void TFieldDataLink::UpdateRecord()
{
    // With nothing pending the callback is skipped, which makes the unconditional calls on focus
    // loss cheap.
    if (!m_modified || !m_field)
        return;
    if (OnUpdateData)
        OnUpdateData();
    // Cleared only after the callback returns; if OnUpdateData throws on a refused value, the flag
    // stays set and the user's text is kept.
    m_modified = false;
}

void TFieldDataLink::ActiveChanged()
{
    updateField();
    if (OnActiveChange)
        OnActiveChange();
}

void TFieldDataLink::EditingChanged()
{
    if (OnEditingChange)
        OnEditingChange();
}

void TFieldDataLink::RecordChanged(TField *field)
{
    // A change to another field leaves this control's pending text alone; a null field means the
    // whole record changed, as DataSetChanged passes, and that does reset it.
    if (!m_field || (field && field != m_field))
        return;
    m_modified = false;
    if (OnDataChange)
        OnDataChange();
}

void TFieldDataLink::UpdateData()
{
    // The dataset's request for data passes the same modified check, so an untouched control
    // writes nothing.
    UpdateRecord();
}

bool TFieldDataLink::FocusControl(TField *field)
{
    QWidget *widget = m_control ? m_control->widget() : nullptr;
    // Focus goes only to the control bound to this exact field, and only when its widget can take
    // it.
    if (!field || field != m_field || !widget || !widget->isVisible() || !widget->isEnabled())
        return false;
    m_control->SetFocus();
    return true;
}

TDBEdit::TDBEdit(TComponent *owner)
    : TEdit(owner)
{
    auto *edit = static_cast<QLineEdit *>(widget());
    // The filter on the inner line edit sees focus and key events before TEdit handles them.
    edit->installEventFilter(this);
    m_link.SetControl(this);
    m_link.OnDataChange = [this] { show(); };
    // Entering or leaving edit state switches between edit text and display text, so that change
    // also redraws.
    m_link.OnEditingChange = [this] { show(); };
    m_link.OnUpdateData = [this] {
        if (Field())
            Field()->SetText(Text());
    };
    connect(edit, &QLineEdit::textEdited, this, [this] {
        // Text set while show() or the restore below holds the guard is not the user's typing.
        if (m_showing.isLocked())
            return;
        // Typing is a change only where the dataset takes one; going into
        // edit shows the record again, so the typed text is put back.
        auto *line = static_cast<QLineEdit *>(widget());
        const QString typed = line->text();
        // setText moves the cursor to the end, so the position is restored to let typing continue
        // in the middle.
        const int cursor = line->cursorPosition();
        if (m_readOnly || !m_link.Edit()) {
            // A refusal shows the field again, and the typed character disappears.
            m_link.Reset();
            return;
        }
        {
            const GuardLocker locker(m_showing);
            line->setText(typed);
            line->setCursorPosition(cursor);
        }
        // From here on, focus loss or Enter writes the text.
        m_link.Modified();
    });
    // Shows the field, or empty text, before any data source is set.
    show();
}

void TDBEdit::SetDataSource(TDataSource *source)
{
    m_link.SetDataSource(source);
}

void TDBEdit::SetDataField(const QString &name)
{
    m_link.SetFieldName(name);
}

void TDBEdit::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    TEdit::SetReadOnly(readOnly);
}

void TDBEdit::show()
{
    if (!widget())
        return;
    const GuardLocker locker(m_showing);
    TField *field = Field();
    if (!field)
        SetText(QString());
    else if (m_link.Editing() && widget()->hasFocus())
        SetText(field->Text());
    else
        SetText(field->DisplayText());
    if (field)
        SetMaxLength(field->DataType() == ftString ? field->Size() : 0);
}

// A value the field refuses must not leave the event handler: the user stays
// in the edit with the text selected (the refusal handled as every event
// handler's exception is).
bool TDBEdit::updateRecord()
{
    if (RunGuarded([this] { m_link.UpdateRecord(); }))
        return true;
    // On refusal the flag stays set because UpdateRecord never reached its clear, so the text
    // survives.
    QPointer<QLineEdit> edit = static_cast<QLineEdit *>(widget());
    // Deferred to a later event-loop pass because this can run while focus is leaving; with the
    // edit as the context object, the call is dropped if the edit is destroyed first.
    QTimer::singleShot(0, edit, [edit] {
        edit->setFocus();
        edit->selectAll();
    });
    return false;
}

bool TDBEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == widget()) {
        if (event->type() == QEvent::FocusIn && !m_link.IsModified()) {
            // Switches to edit text on entry, but not over a pending change, which show() would
            // overwrite.
            show();
        } else if (event->type() == QEvent::FocusOut) {
            // Only after an accepted write does the field's new display text replace what was
            // typed.
            if (updateRecord() && !m_link.IsModified())
                show();
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Escape is consumed only while a change is pending; otherwise it passes on as usual.
            if (key == Qt::Key_Escape && m_link.IsModified()) {
                m_link.Reset();
                return true;
            }
            // A refused Enter is consumed; an accepted Enter goes on to TEdit.
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !updateRecord())
                return true;
        }
    }
    return TEdit::eventFilter(watched, event);
}

TDBComboBox::TDBComboBox(TComponent *owner)
    : TComboBox(owner)
{
    auto *combo = static_cast<QComboBox *>(widget());
    combo->installEventFilter(this);
    m_link.SetControl(this);
    // Unlike the edit, the combo always shows Text, so it needs no redraw on editing change.
    m_link.OnDataChange = [this] { show(); };
    m_link.OnUpdateData = [this] {
        if (Field())
            Field()->SetText(Text());
    };
    // Only the user's picks and typing write the field: items, index or
    // style set by code must not put a browsed record into edit.
    connect(combo, &QComboBox::activated, this, [this] { changed(); });
    connect(combo, &QComboBox::editTextChanged, this, [this, combo] {
        // QLineEdit::isModified is cleared by setText and set by the user's typing, so text from
        // show() does not count.
        if (combo->lineEdit() && combo->lineEdit()->isModified())
            changed();
    });
}

void TDBComboBox::SetDataSource(TDataSource *source)
{
    m_link.SetDataSource(source);
}

void TDBComboBox::SetDataField(const QString &name)
{
    m_link.SetFieldName(name);
}

void TDBComboBox::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
}

void TDBComboBox::SetItems(const QStringList &items)
{
    TComboBox::SetItems(items);
    // New items can replace the shown text, so the field's text is put back when a field is bound.
    if (Field())
        show();
}

void TDBComboBox::SetStyle(TComboBoxStyle style)
{
    TComboBox::SetStyle(style);
    if (Field())
        show();
}

void TDBComboBox::changed()
{
    // Picking the value the field already has is no change, and the dataset is not put in edit.
    if (m_showing.isLocked() || (Field() && Field()->Text() == Text()))
        return;
    if (m_readOnly || !m_link.Edit()) {
        m_link.Reset();
        return;
    }
    m_link.Modified();
    // A pick from the list is a finished change.
    if (!static_cast<QComboBox *>(widget())->isEditable())
        m_link.UpdateRecord();
}

void TDBComboBox::show()
{
    const GuardLocker locker(m_showing);
    // The guard makes changed() ignore the signals that SetText may cause.
    SetText(Field() ? Field()->Text() : QString());
}

bool TDBComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == widget() && event->type() == QEvent::FocusOut)
        m_link.UpdateRecord();
    return TComboBox::eventFilter(watched, event);
}

namespace {
QStringList valuesOf(const QString &list)
{
    // "Yes;Y" gives Yes and Y; QString::split does not trim, so "Yes; Y" gives " Y".
    return list.split(QLatin1Char(';'));
}
} // namespace

TDBCheckBox::TDBCheckBox(TComponent *owner)
    : TCheckBox(owner)
{
    auto *box = static_cast<QCheckBox *>(widget());
    // Stays two-state until show() finds a value that matches neither list.
    box->setTristate(false);
    m_link.SetControl(this);
    m_link.OnDataChange = [this] { show(); };
    m_link.OnUpdateData = [this] { write(); };
    // The box changes only through Toggle, so a refused edit leaves it as it was.
    box->disconnect(this);
    connect(box, &QCheckBox::clicked, this, [this] {
        // Qt flips the box before emitting clicked; show() first restores the field's state, so
        // Toggle flips the stored value, not the clicked one.
        show();
        Toggle();
        // Runs after Toggle has written or declined.
        Click();
    });
    show();
}

void TDBCheckBox::SetDataSource(TDataSource *source)
{
    m_link.SetDataSource(source);
}

void TDBCheckBox::SetDataField(const QString &name)
{
    m_link.SetFieldName(name);
}

void TDBCheckBox::SetValueChecked(const QString &values)
{
    m_valueChecked = values;
    // Shows at once how the current field value reads against the new list.
    show();
}

void TDBCheckBox::SetValueUnchecked(const QString &values)
{
    m_valueUnchecked = values;
    show();
}

TDBCheckBox::State TDBCheckBox::GetState() const
{
    TField *field = Field();
    if (!field || field->IsNull())
        return cbUnchecked;
    if (field->DataType() == ftBoolean)
        return field->AsBoolean() ? cbChecked : cbUnchecked;
    const QString text = field->Text();
    // The checked list is tried first, so text in both lists counts as checked; with ValueChecked
    // "Yes;Y", a field text of "yes" matches the first entry ignoring case.
    for (const QString &v : valuesOf(m_valueChecked)) {
        if (text.compare(v, Qt::CaseInsensitive) == 0)
            return cbChecked;
    }
    for (const QString &v : valuesOf(m_valueUnchecked)) {
        if (text.compare(v, Qt::CaseInsensitive) == 0)
            return cbUnchecked;
    }
    // Any other text, such as "Maybe" against the default True and False, grays the box.
    return cbGrayed;
}

void TDBCheckBox::show()
{
    auto *box = static_cast<QCheckBox *>(widget());
    if (!box)
        return;
    const State state = GetState();
    // Tristate only for the grayed display; Toggle switches it off before setting a two-state
    // value.
    box->setTristate(state == cbGrayed);
    box->setCheckState(state == cbChecked      ? Qt::Checked
                           : state == cbGrayed ? Qt::PartiallyChecked
                                               : Qt::Unchecked);
}

void TDBCheckBox::Toggle()
{
    if (m_readOnly || !m_link.Edit())
        return;
    auto *box = static_cast<QCheckBox *>(widget());
    box->setTristate(false);
    // Grayed or unchecked becomes checked; only checked becomes unchecked.
    box->setChecked(box->checkState() != Qt::Checked);
    m_link.Modified();
    // A click is a finished change, so it is written at once through OnUpdateData to write().
    m_link.UpdateRecord();
}

void TDBCheckBox::write()
{
    TField *field = Field();
    if (!field)
        return;
    const bool checked = Checked();
    if (field->DataType() == ftBoolean)
        field->SetAsBoolean(checked);
    else
        field->SetEditText(valuesOf(checked ? m_valueChecked : m_valueUnchecked).value(0));
}

} // namespace plat
