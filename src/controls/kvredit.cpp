/*
 * A data-aware edit with a companion caption label and a byte-length limit on typed text. The
 * validator encodes the proposed text in the dataset's code page and refuses it when it exceeds
 * the string field's size. The label takes the edit's parent, visibility and enabled state, and is
 * placed beside the edit at the chosen side and spacing, through an event filter on the edit's
 * widget that reacts to moves, resizes and showing. Registration for form resources runs once.
 */
#include "controls/kvredit.h"

#include "platform/components/formloader.h"
#include "platform/core/codepage.h"
#include "platform/core/exception.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/widgets/stdcontrols.h"

#include <QEvent>
#include <QLineEdit>
#include <QValidator>

#include <mutex>

namespace zami {

// A GB character is two bytes in the data code page: the edit refuses a
// keystroke that would make the stored value longer than the field.
class TKvDBEdit::ByteValidator : public QValidator
{
public:
    ByteValidator(TKvDBEdit *edit)
        : QValidator(edit->widget())
        , m_edit(edit)
    { }
    State validate(QString &input, int &) const override
    {
        const plat::TField *field = m_edit->Field();
        const int limit = m_edit->ByteLimit();
        if (!field || limit <= 0)
            return Acceptable;
        const int codePage
            = field->DataSet() ? field->DataSet()->DataCodePage() : int(plat::CodePage::Gbk);
        // With a string field of size 6, three two-byte characters fit; a fourth makes 8 bytes and
        // the keystroke is refused.
        return plat::encodeToCodePage(input, codePage).size() <= limit ? Acceptable : Invalid;
    }

private:
    TKvDBEdit *m_edit;
};

TKvDBEdit::TKvDBEdit(plat::TComponent *owner)
    : plat::TDBEdit(owner)
    , m_label(new plat::TLabel(this))
{
    m_label->SetName(QStringLiteral("EditLabel"));
    m_label->SetCaption(QString());
    // The validator is set only when the widget is a QLineEdit; its parent is that widget.
    if (auto *edit = qobject_cast<QLineEdit *>(widget()))
        edit->setValidator(new ByteValidator(this));
}

TKvDBEdit::~TKvDBEdit()
{
    if (auto *edit = qobject_cast<QLineEdit *>(widget()))
        edit->setValidator(nullptr);
}

QString TKvDBEdit::Caption() const
{
    return m_label ? m_label->Caption() : QString();
}

void TKvDBEdit::SetCaption(const QString &caption)
{
    if (!m_label)
        return;
    m_label->SetCaption(caption);
    // The label widget is resized to the new text before it is placed.
    m_label->widget()->adjustSize();
    placeLabel();
}

void TKvDBEdit::SetLabelPosition(int position)
{
    m_position = position;
    placeLabel();
}

void TKvDBEdit::SetLabelSpacing(int spacing)
{
    // The check comes before storing, so a refused spacing leaves the old value in place.
    if (spacing < 0)
        throw plat::Exception(QStringLiteral("LabelSpacing of %1 may not be negative").arg(Name()));
    m_spacing = spacing;
    placeLabel();
}

int TKvDBEdit::ByteLimit() const
{
    const plat::TField *field = Field();
    // Only string fields are limited; any other type gives 0, which the validator accepts
    // unchecked.
    return field && field->DataType() == plat::ftString ? field->Size() : 0;
}

void TKvDBEdit::Loaded()
{
    plat::TDBEdit::Loaded();
    // The name is copied after the inherited Loaded, when the component's name is set.
    widget()->setObjectName(Name());
}

void TKvDBEdit::placeLabel()
{
    if (!m_label)
        return;
    // The label sizes itself to its text, in the font it has by now.
    m_label->SetWidth(m_label->widget()->sizeHint().width());
    const int lw = m_label->Width(), lh = m_label->Height();
    switch (m_position) {
    case lpAbove:
        m_label->SetBounds(Left(), Top() - lh - m_spacing, lw, lh);
        break;
    case lpBelow:
        m_label->SetBounds(Left(), Top() + Height() + m_spacing, lw, lh);
        break;
    case lpRight:
        // Left and right labels are centred vertically: an edit 21 high with a label 13 high puts
        // the label 4 below the edit's top.
        m_label->SetBounds(Left() + Width() + m_spacing, Top() + (Height() - lh) / 2, lw, lh);
        break;
    default:
        // lpLeft and any other value place the label left of the edit.
        m_label->SetBounds(Left() - lw - m_spacing, Top() + (Height() - lh) / 2, lw, lh);
        break;
    }
}

void TKvDBEdit::followEditor()
{
    if (!m_label)
        return;
    // The label must share the edit's parent, or its bounds would be in another widget's
    // coordinates.
    if (m_label->Parent() != Parent())
        m_label->SetParent(Parent());
    m_label->SetVisible(Visible());
    m_label->SetEnabled(Enabled());
    placeLabel();
}

bool TKvDBEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == widget()) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ParentChange:
        case QEvent::EnabledChange:
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
            followEditor();
            break;
        default:
            break;
        }
    }
    // Every event still goes on to the base filter; this only adds the label update.
    return plat::TDBEdit::eventFilter(watched, event);
}

void registerKvEditControls()
{
    static std::once_flag once;
    std::call_once(once, [] { plat::registerComponentClass<TKvDBEdit>(); });
}

} // namespace zami
