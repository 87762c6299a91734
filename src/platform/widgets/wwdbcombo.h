#pragma once

#include "platform/core/guard.h"
#include "platform/widgets/dbctrls.h"
#include "platform/widgets/form.h"

#include <QPointer>

class QLineEdit;

namespace plat {

//! The grid pack's data-aware combo box. Its items may be "display<TAB>stored"
//! pairs: with MapList the box lists the display parts and writes the stored
//! part into the field; a field value shows as the display part of the first
//! item that stores it. Only the user changes the field: a pick from the list
//! writes it at once, typed text on leaving or Enter; what code sets is shown
//! only. A field that cannot be changed takes nothing and is shown again.
class TwwDBCustomComboBox : public TComboBox
{
    Q_OBJECT
    Q_PROPERTY(plat::TDataSource *DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(bool MapList READ MapList WRITE SetMapList)
    Q_PROPERTY(plat::Method OnExit READ getOnExit WRITE setOnExit)
    Q_PROPERTY(plat::Method OnKeyPress READ getOnKeyPress WRITE setOnKeyPress)

public:
    explicit TwwDBCustomComboBox(TComponent *owner = nullptr);
    ~TwwDBCustomComboBox() override;

    //! The items as designed, pairs with their TAB.
    QStringList Items() const override;
    //! Replaces the items and shows the field's value among them again.
    void SetItems(const QStringList &items) override;
    //! Shows the field's value again in the new style.
    void SetStyle(TComboBoxStyle style) override;
    //! Items are "display<TAB>stored" pairs; switching shows the field again.
    bool MapList() const { return m_mapList; }
    void SetMapList(bool on);
    TDataSource *DataSource() const { return m_link.DataSource(); }
    void SetDataSource(TDataSource *source);
    QString DataField() const { return m_link.FieldName(); }
    //! Virtual so that labelled descendants can follow the field.
    virtual void SetDataField(const QString &name);
    //! The box shows the field but takes no change.
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    //! The linked field; null when unbound or the dataset is closed.
    TField *Field() const { return m_link.Field(); }
    TFieldDataLink &DataLink() { return m_link; }

    //! The part of an item before its TAB (the whole item without one).
    static QString DisplayPart(const QString &item);
    //! The part of an item after its TAB (the whole item without one).
    static QString StoredPart(const QString &item);

    //! The box lost the focus, after its change went into the field.
    TNotifyEvent OnExit;
    //! A character typed into the box; a null character swallows it.
    TKeyPressEvent OnKeyPress;
    PLAT_EVENT_ACCESSORS(OnExit)
    PLAT_EVENT_ACCESSORS(OnKeyPress)

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QComboBox *combo() const;
    void fillList();
    void showField();
    void writeField();
    void userChanged(bool picked);
    void commit();
    void watchLineEdit();
    bool keyPress(QKeyEvent *event);

    TFieldDataLink m_link;
    QStringList m_items;
    bool m_mapList = false;
    bool m_readOnly = false;
    Guard m_showing;
    QPointer<QLineEdit> m_watched;
};

//! The combo box the windows place.
class TwwDBComboBox : public TwwDBCustomComboBox
{
    Q_OBJECT

public:
    explicit TwwDBComboBox(TComponent *owner = nullptr);
};

} // namespace plat
