#pragma once

#include "platform/components/component.h"
#include "platform/components/event.h"
#include "platform/data/dataset.h"

namespace plat {

class TDataSource;

//! A control's connection to a data source: told when the dataset opens or
//! closes, changes state, scrolls or changes a field. Controls and grids
//! derive from it.
class TDataLink
{
public:
    virtual ~TDataLink();

    TDataSource *DataSource() const { return m_dataSource; }
    void SetDataSource(TDataSource *source);
    TDataSet *DataSet() const;
    //! Linked to an open dataset through an enabled data source.
    bool Active() const;
    //! The linked dataset is in edit or insert state.
    bool Editing() const;

protected:
    //! The dataset opened or closed, or the link changed.
    virtual void ActiveChanged() { }
    //! The dataset went into or out of edit or insert state.
    virtual void EditingChanged() { }
    //! Records or the current record changed as a whole.
    virtual void DataSetChanged() { }
    //! The dataset moved to another record.
    virtual void DataSetScrolled() { DataSetChanged(); }
    //! Fields were reordered, shown, hidden or relabelled.
    virtual void LayoutChanged() { DataSetChanged(); }
    //! A field of the current record changed (null: the whole record).
    virtual void RecordChanged(TField *field) { }
    //! The dataset is about to post: write pending edits into the fields.
    virtual void UpdateData() { }
    //! TField::FocusControl looks for a control that edits `field`: take
    //! the focus and answer true when this link's control is one that can.
    virtual bool FocusControl(TField *field) { return false; }

private:
    friend class TDataSource;
    void Notify(TDataEvent event, TField *field);
    TDataSource *m_dataSource = nullptr;
    bool m_editing = false;
    bool m_active = false;
};

using TDataChangeEvent = Event<class TDataSource *, TField *>;
using TNotifyEvent = Event<QObject *>;

//! Connects a dataset to controls: passes its notifications to the data
//! links and to OnDataChange / OnStateChange while Enabled.
class TDataSource : public TComponent
{
    Q_OBJECT
    Q_PROPERTY(plat::TDataSet *DataSet READ DataSet WRITE SetDataSet)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(plat::Method OnDataChange READ getOnDataChange WRITE setOnDataChange)
    Q_PROPERTY(plat::Method OnStateChange READ getOnStateChange WRITE setOnStateChange)
    Q_PROPERTY(plat::Method OnUpdateData READ getOnUpdateData WRITE setOnUpdateData)

public:
    explicit TDataSource(TComponent *owner = nullptr);
    ~TDataSource() override;

    TDataSet *DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet *dataSet);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    //! The dataset's state; dsInactive without one or when disabled.
    TDataSetState State() const;
    const QList<TDataLink *> &DataLinks() const { return m_links; }

    TDataChangeEvent OnDataChange;
    TNotifyEvent OnStateChange;
    TNotifyEvent OnUpdateData;
    PLAT_EVENT_ACCESSORS(OnDataChange)
    PLAT_EVENT_ACCESSORS(OnStateChange)
    PLAT_EVENT_ACCESSORS(OnUpdateData)

private:
    friend class TDataSet;
    friend class TDataLink;
    friend class TField;
    void DataEvent(TDataEvent event, TField *field);
    //! Asks the links in turn; whether one took the focus.
    bool FocusControl(TField *field);
    void NotifyActive();

    TDataSet *m_dataSet = nullptr;
    bool m_enabled = true;
    TDataSetState m_lastState = dsInactive;
    QList<TDataLink *> m_links;
};

} // namespace plat
