#pragma once

#include "platform/widgets/dbctrls.h"

#include <QPointer>

namespace plat {
class TLabel;
} // namespace plat

namespace zami {

enum TLabelPosition { lpAbove, lpBelow, lpLeft, lpRight };

//! A data-aware edit that carries its own caption label ("EditLabel") and
//! takes no more text than its string field holds in the field's code page:
//! six bytes are three GB characters, not six.
class TKvDBEdit : public plat::TDBEdit
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int LabelPosition READ LabelPosition WRITE SetLabelPosition)
    Q_PROPERTY(int LabelSpacing READ LabelSpacing WRITE SetLabelSpacing)

public:
    explicit TKvDBEdit(plat::TComponent *owner = nullptr);
    //! Takes the byte check off the widget first: a widget that loses the
    //! focus while it goes still asks its validator.
    ~TKvDBEdit() override;

    QString Caption() const;
    void SetCaption(const QString &caption);
    int LabelPosition() const { return m_position; }
    void SetLabelPosition(int position);
    int LabelSpacing() const { return m_spacing; }
    //! A spacing below 0 is refused (Exception).
    void SetLabelSpacing(int spacing);
    plat::TLabel *EditLabel() const { return m_label; }

    //! Bytes the field's value may hold in its code page; 0 without a limit.
    int ByteLimit() const;

    //! The edit's widget takes the component's name, so that whoever sees
    //! only the widgets (a host, a test) can tell the edits apart.
    void Loaded() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class ByteValidator;
    void placeLabel();
    void followEditor();

    QPointer<plat::TLabel> m_label;
    int m_position = lpLeft;
    int m_spacing = 4;
};

//! Makes TKvDBEdit known to form resources; runs once.
void registerKvEditControls();

} // namespace zami
