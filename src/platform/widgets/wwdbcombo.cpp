#include "platform/widgets/wwdbcombo.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

namespace plat {

namespace {
constexpr QChar Tab = QLatin1Char('\t');
} // namespace

QString TwwDBCustomComboBox::DisplayPart(const QString &item)
{
    const qsizetype tab = item.indexOf(Tab);
    return tab < 0 ? item : item.left(tab);
}

QString TwwDBCustomComboBox::StoredPart(const QString &item)
{
    const qsizetype tab = item.indexOf(Tab);
    return tab < 0 ? item : item.mid(tab + 1);
}

TwwDBCustomComboBox::TwwDBCustomComboBox(TComponent *owner)
    : TComboBox(owner)
{
    combo()->installEventFilter(this);
    m_link.SetControl(this);
    m_link.OnDataChange = [this] { showField(); };
    m_link.OnUpdateData = [this] { writeField(); };
    connect(combo(), &QComboBox::activated, this, [this] { userChanged(true); });
    watchLineEdit();
}

TwwDBCustomComboBox::~TwwDBCustomComboBox()
{
    // The link must not call back into a half-destroyed box.
    m_link.OnDataChange = nullptr;
    m_link.OnUpdateData = nullptr;
}

QComboBox *TwwDBCustomComboBox::combo() const
{
    return static_cast<QComboBox *>(widget());
}

void TwwDBCustomComboBox::watchLineEdit()
{
    // Each change of style to an editable one brings a new line edit.
    QLineEdit *edit = combo() ? combo()->lineEdit() : nullptr;
    if (!edit || edit == m_watched)
        return;
    m_watched = edit;
    connect(edit, &QLineEdit::textEdited, this, [this] { userChanged(false); });
}

QStringList TwwDBCustomComboBox::Items() const
{
    return m_items;
}

void TwwDBCustomComboBox::SetItems(const QStringList &items)
{
    m_items = items;
    fillList();
}

void TwwDBCustomComboBox::SetMapList(bool on)
{
    if (m_mapList == on)
        return;
    m_mapList = on;
    fillList();
}

void TwwDBCustomComboBox::SetStyle(TComboBoxStyle style)
{
    {
        const GuardLocker locker(m_showing);
        TComboBox::SetStyle(style);
    }
    watchLineEdit();
    if (Field())
        showField();
}

void TwwDBCustomComboBox::SetDataSource(TDataSource *source)
{
    m_link.SetDataSource(source);
}

void TwwDBCustomComboBox::SetDataField(const QString &name)
{
    m_link.SetFieldName(name);
}

void TwwDBCustomComboBox::fillList()
{
    if (!combo())
        return;
    QStringList shown = m_items;
    if (m_mapList) {
        for (QString &item : shown)
            item = DisplayPart(item);
    }
    // A bound box shows its field among the new items; an unbound one keeps
    // its text as a plain combo box does.
    {
        const GuardLocker locker(m_showing);
        TComboBox::SetItems(shown);
    }
    if (Field())
        showField();
}

void TwwDBCustomComboBox::showField()
{
    QComboBox *box = combo();
    if (!box)
        return;
    const GuardLocker locker(m_showing);
    TField *field = Field();
    const QString value = field ? field->Text() : QString();
    int index = -1;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const QString &item = m_items.at(i);
        if ((m_mapList ? StoredPart(item) : item) == value) {
            index = int(i);
            break;
        }
    }
    box->setCurrentIndex(index);
    if (box->isEditable()) {
        box->setEditText(index >= 0 ? box->itemText(index) : value);
        box->setPlaceholderText(QString());
    } else {
        // A value no item stores still shows rather than a blank box.
        box->setPlaceholderText(index >= 0 ? QString() : value);
    }
}

void TwwDBCustomComboBox::writeField()
{
    TField *field = Field();
    QComboBox *box = combo();
    if (!field || !box)
        return;
    const QString text = box->currentText();
    QString value = text;
    if (m_mapList) {
        int index = box->currentIndex();
        if (index < 0 || box->itemText(index) != text)
            index = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0 && index < m_items.size())
            value = StoredPart(m_items.at(index));
    }
    field->SetText(value);
}

void TwwDBCustomComboBox::userChanged(bool picked)
{
    if (m_showing.isLocked())
        return;
    // Going into edit shows the record again; the user's change is put back.
    QComboBox *box = combo();
    const int index = box->currentIndex();
    const QString typed = box->currentText();
    const int cursor = box->lineEdit() ? box->lineEdit()->cursorPosition() : 0;
    bool editing = false;
    try {
        editing = !m_readOnly && m_link.Edit();
    } catch (const Exception &) {
        // The dataset refused to edit (an abort of its own BeforeEdit).
    }
    if (!editing) {
        showField();
        return;
    }
    {
        const GuardLocker locker(m_showing);
        box->setCurrentIndex(index);
        if (QLineEdit *edit = box->lineEdit()) {
            edit->setText(typed);
            edit->setCursorPosition(cursor);
        }
    }
    m_link.Modified();
    if (picked)
        commit();
}

void TwwDBCustomComboBox::commit()
{
    if (!m_link.IsModified())
        return;
    try {
        m_link.UpdateRecord();
    } catch (const Exception &) {
        // The field keeps its value. A pick shows it again; typed text stays
        // so that it can be corrected.
        if (combo()->isEditable())
            m_link.Modified();
        else
            showField();
    }
}

bool TwwDBCustomComboBox::keyPress(QKeyEvent *event)
{
    const QString text = event->text();
    if (text.size() == 1 && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        const QChar typed = text.at(0);
        QChar ch = typed;
        OnKeyPress(this, ch);
        if (ch.isNull())
            return true;
        if (ch != typed) {
            // The handler typed another character instead.
            if (QLineEdit *edit = combo()->lineEdit(); edit && ch.isPrint()) {
                edit->insert(QString(ch));
                userChanged(false);
            }
            return true;
        }
    }
    const int key = event->key();
    if (key == Qt::Key_Escape && m_link.IsModified()) {
        m_link.Reset();
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        commit();
    return false;
}

bool TwwDBCustomComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == widget()) {
        if (event->type() == QEvent::KeyPress && keyPress(static_cast<QKeyEvent *>(event)))
            return true;
        // Opening the list takes the focus for a moment; that is no leaving.
        if (event->type() == QEvent::FocusOut
            && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason) {
            commit();
            OnExit(this);
        }
    }
    return TComboBox::eventFilter(watched, event);
}

TwwDBComboBox::TwwDBComboBox(TComponent *owner)
    : TwwDBCustomComboBox(owner)
{ }

} // namespace plat
