/*
 * Declares a status bar whose panels live in a TCollection built with a factory that makes
 * TStatusPanel items. A panel's setters store the value and emit changed. The bar rebuilds its
 * labels whenever the collection emits changed.
 */
#pragma once

#include "platform/components/collection.h"
#include "platform/widgets/control.h"

#include <QStringList>

class QLabel;

namespace plat {

//! One text field of a status bar.
class TStatusPanel : public TCollectionItem
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)

public:
    using TCollectionItem::TCollectionItem;
    QString Text() const { return m_text; }
    void SetText(const QString &text);
    int Width() const { return m_width; }
    void SetWidth(int width);

private:
    QString m_text;
    // Panels start 50 pixels wide; rebuild widens a panel whose text needs more, and the last
    // panel stretches either way.
    int m_width = 50;
};

//! The status bar at the foot of a window, made of panels.
class TStatusBar : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(plat::TCollection *Panels READ Panels)
    Q_PROPERTY(QString SimpleText READ SimpleText WRITE SetSimpleText)

public:
    explicit TStatusBar(TComponent *owner = nullptr);
    TCollection *Panels() const { return m_panels; }
    TStatusPanel *Panel(int index) const;
    QString SimpleText() const { return m_simpleText; }
    void SetSimpleText(const QString &text);

private:
    void rebuild();
    TCollection *m_panels;
    QList<QLabel *> m_labels;
    QString m_simpleText;
};

} // namespace plat
