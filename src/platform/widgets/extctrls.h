#pragma once

#include "platform/widgets/control.h"

#include <QStringList>

class QButtonGroup;
class QGroupBox;
class QProgressBar;
class QScrollArea;

namespace plat {

//! A captioned group of radio buttons made from Items, laid out in Columns.
class TRadioGroup : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(int Columns READ Columns WRITE SetColumns)

public:
    explicit TRadioGroup(TComponent *owner = nullptr);
    QString Caption() const;
    void SetCaption(const QString &caption);
    QStringList Items() const { return m_items; }
    //! Replaces the buttons; the selection is kept while the index still exists.
    void SetItems(const QStringList &items);
    int ItemIndex() const { return m_itemIndex; }
    void SetItemIndex(int index);
    int Columns() const { return m_columns; }
    //! 1 to 16.
    void SetColumns(int columns);

protected:
    //! The user picked another button; the index is already set.
    virtual void ItemPicked() { Click(); }

private:
    void rebuild();
    QGroupBox *box() const;
    QButtonGroup *m_group;
    QStringList m_items;
    int m_itemIndex = -1;
    int m_columns = 1;
};

//! A line or frame drawn on the window.
class TBevel : public TControl
{
    Q_OBJECT
    Q_PROPERTY(plat::TBevelShape Shape READ Shape WRITE SetShape)
    Q_PROPERTY(plat::TBevelStyle Style READ Style WRITE SetStyle)

public:
    explicit TBevel(TComponent *owner = nullptr);
    TBevelShape Shape() const { return m_shape; }
    void SetShape(TBevelShape shape);
    TBevelStyle Style() const { return m_style; }
    void SetStyle(TBevelStyle style);

private:
    TBevelShape m_shape = bsBox;
    TBevelStyle m_style = bsLowered;
};

//! A bar between two aligned controls; dragging it resizes the control it
//! follows in the alignment, not below MinSize.
class TSplitter : public TControl
{
    Q_OBJECT
    Q_PROPERTY(int MinSize READ MinSize WRITE SetMinSize)
    Q_PROPERTY(plat::Method OnMoved READ getOnMoved WRITE setOnMoved)

public:
    explicit TSplitter(TComponent *owner = nullptr);
    int MinSize() const { return m_minSize; }
    void SetMinSize(int size) { m_minSize = std::max(0, size); }
    //! The control the splitter resizes; null when none touches it.
    TControl *ResizedControl() const;

    TNotifyEvent OnMoved;
    PLAT_EVENT_ACCESSORS(OnMoved)

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int m_minSize = 30;
    int m_startSize = 0;
    QPoint m_start;
    bool m_dragging = false;
};

//! A container whose client area scrolls when its controls reach beyond it.
class TScrollBox : public TWinControl
{
    Q_OBJECT
    Q_PROPERTY(bool AutoScroll READ AutoScroll WRITE SetAutoScroll)

public:
    explicit TScrollBox(TComponent *owner = nullptr);
    QWidget *ClientWidget() const override;
    bool AutoScroll() const { return m_autoScroll; }
    void SetAutoScroll(bool autoScroll);
    //! Scrolls so that control is in view.
    void ScrollInView(TControl *control);

protected:
    void ControlAdded(TControl *control) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitClient();
    QScrollArea *area() const;
    QWidget *m_client;
    bool m_autoScroll = true;
};

//! A progress display between MinValue and MaxValue.
class TGauge : public TControl
{
    Q_OBJECT
    Q_PROPERTY(int MinValue READ MinValue WRITE SetMinValue)
    Q_PROPERTY(int MaxValue READ MaxValue WRITE SetMaxValue)
    Q_PROPERTY(int Progress READ Progress WRITE SetProgress)
    Q_PROPERTY(plat::TGaugeKind Kind READ Kind WRITE SetKind)
    Q_PROPERTY(bool ShowText READ ShowText WRITE SetShowText)

public:
    explicit TGauge(TComponent *owner = nullptr);
    int MinValue() const;
    void SetMinValue(int value);
    int MaxValue() const;
    void SetMaxValue(int value);
    int Progress() const;
    //! Kept within MinValue and MaxValue.
    void SetProgress(int value);
    //! Whole percent of the way from MinValue to MaxValue.
    int PercentDone() const;
    void AddProgress(int value) { SetProgress(Progress() + value); }
    TGaugeKind Kind() const { return m_kind; }
    void SetKind(TGaugeKind kind);
    bool ShowText() const;
    void SetShowText(bool show);

private:
    QProgressBar *bar() const;
    TGaugeKind m_kind = gkHorizontalBar;
};

} // namespace plat
