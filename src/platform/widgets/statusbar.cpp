/*
 * Shows a status bar as a row of sunken labels in a horizontal layout, with one label per panel,
 * or a single label with SimpleText when there are no panels. Each SimpleText change, and each
 * changed signal from the panel collection, tears the labels down and builds them again through
 * rebuild.
 */
#include "platform/widgets/statusbar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

#include <utility>

namespace plat {

void TStatusPanel::SetText(const QString &text)
{
    m_text = text;
    emit changed();
}

void TStatusPanel::SetWidth(int width)
{
    m_width = width;
    emit changed();
}

TStatusBar::TStatusBar(TComponent *owner)
    : TWinControl(owner, new QFrame)
    , m_panels(new TCollection(this, [](TCollection *c) { return new TStatusPanel(c); }))
{
    // The layout is installed on the frame here, so rebuild can find it through
    // widget()->layout().
    auto *layout = new QHBoxLayout(widget());
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(2);
    SetBounds(0, 0, 200, 19);
    SetAlign(alBottom);
    connect(m_panels, &TCollection::changed, this, &TStatusBar::rebuild);
}

TStatusPanel *TStatusBar::Panel(int index) const
{
    return static_cast<TStatusPanel *>(m_panels->Item(index));
}

void TStatusBar::SetSimpleText(const QString &text)
{
    m_simpleText = text;
    rebuild();
}

void TStatusBar::rebuild()
{
    if (!widget())
        return;
    // std::exchange empties m_labels before its labels are deleted, and the loop then deletes the
    // layout items still left, so nothing of the last build survives.
    qDeleteAll(std::exchange(m_labels, {}));
    auto *layout = static_cast<QHBoxLayout *>(widget()->layout());
    while (layout->count() > 0)
        delete layout->takeAt(0);
    const int count = m_panels->Count();
    for (int i = 0; i < std::max(count, 1); ++i) {
        auto *label = new QLabel(widget());
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        if (count == 0) {
            label->setText(m_simpleText);
            layout->addWidget(label, 1);
        } else {
            label->setText(Panel(i)->Text());
            // The last panel takes the rest, as the platform draws it. A
            // panel grows to show its whole text: a translated state or
            // label is often longer than the design's Chinese one.
            if (i + 1 < count) {
                const QMargins margins = label->contentsMargins();
                // This is the width the text needs in the label's font, plus both margins, both
                // frame edges and four pixels of slack. For example, text 80 pixels wide with zero
                // margins and a 1-pixel frame needs 80 + 2 + 4 = 86, which beats the default width
                // of 50.
                const int needed = label->fontMetrics().horizontalAdvance(Panel(i)->Text())
                    + margins.left() + margins.right() + 2 * label->frameWidth() + 4;
                label->setFixedWidth(std::max(Panel(i)->Width(), needed));
            }
            layout->addWidget(label, i + 1 < count ? 0 : 1);
        }
        m_labels.append(label);
    }
}

} // namespace plat
