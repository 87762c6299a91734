/*
 * Keeps a two-way registry between a dataset, its data sources and their data links, and passes
 * dataset notifications out through it. TDataSource::DataEvent is the single dispatch point: it
 * filters by Enabled and by real state change, calls each link's Notify, then fires the source's
 * own OnStateChange, OnDataChange or OnUpdateData. TDataLink::Notify turns each event into one of
 * the link's virtual hooks and caches active and editing flags so that those two hooks fire only
 * on a transition. SetDataSource and SetDataSet keep the lists on both sides in step, and both
 * destructors detach themselves through them.
 */
#include "platform/data/datasource.h"

namespace plat {

TDataLink::~TDataLink()
{
    // Detaching takes this link out of the source's list so the source no longer calls Notify on
    // it; the ActiveChanged raised from here runs TDataLink's own empty hook, as a destructor
    // dispatches to its own class.
    SetDataSource(nullptr);
}

void TDataLink::SetDataSource(TDataSource *source)
{
    // Setting the same source again does nothing, so no extra ActiveChanged is raised.
    if (source == m_dataSource)
        return;
    if (m_dataSource)
        m_dataSource->m_links.removeOne(this);
    m_dataSource = source;
    if (m_dataSource)
        m_dataSource->m_links.append(this);
    // The cached flags are taken from the new source so that later deUpdateState events compare
    // against its state, not the old one's; ActiveChanged is raised even when both old and new are
    // inactive.
    m_active = Active();
    m_editing = Editing();
    ActiveChanged();
}

TDataSet *TDataLink::DataSet() const
{
    return m_dataSource ? m_dataSource->DataSet() : nullptr;
}

bool TDataLink::Active() const
{
    return m_dataSource && m_dataSource->State() != dsInactive;
}

bool TDataLink::Editing() const
{
    const TDataSetState state = m_dataSource ? m_dataSource->State() : dsInactive;
    return state == dsEdit || state == dsInsert;
}

void TDataLink::Notify(TDataEvent event, TField *field)
{
    switch (event) {
    case deUpdateState:
        // Each flag is compared with its cached value and its hook runs only on a change; for
        // example, a move from dsEdit to dsInsert changes neither flag and raises nothing.
        if (Active() != m_active) {
            m_active = Active();
            ActiveChanged();
        }
        if (Editing() != m_editing) {
            m_editing = Editing();
            EditingChanged();
        }
        break;
    // A field change passes that field to RecordChanged; a record change passes null to mean the
    // whole record.
    case deFieldChange:
        RecordChanged(field);
        break;
    case deRecordChange:
        RecordChanged(nullptr);
        break;
    case deDataSetChange:
        DataSetChanged();
        break;
    case deDataSetScroll:
        DataSetScrolled();
        break;
    case deLayoutChange:
        LayoutChanged();
        break;
    case deUpdateRecord:
        UpdateData();
        break;
    }
}

bool TDataSource::FocusControl(TField *field)
{
    if (!m_enabled)
        return false;
    // Taking the focus runs the application's focus handlers.
    const QList<TDataLink *> links = m_links;
    // The loop runs over a copy because focus handlers may detach links, and the contains check
    // skips links removed meanwhile; the first link that takes the focus ends the search.
    for (TDataLink *link : links) {
        if (m_links.contains(link) && link->FocusControl(field))
            return true;
    }
    return false;
}

TDataSource::TDataSource(TComponent *owner)
    : TComponent(owner)
{ }

TDataSource::~TDataSource()
{
    // A copy is iterated because SetDataSource removes each link from m_links during the loop.
    const QList<TDataLink *> links = m_links;
    for (TDataLink *link : links)
        link->SetDataSource(nullptr);
    SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TDataSet *dataSet)
{
    if (dataSet == m_dataSet)
        return;
    if (m_dataSet)
        m_dataSet->m_dataSources.removeOne(this);
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->m_dataSources.append(this);
    // NotifyActive reports the new state to the links, and a whole-dataset change when the new
    // dataset is open.
    NotifyActive();
}

void TDataSource::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    NotifyActive();
}

TDataSetState TDataSource::State() const
{
    return m_dataSet && m_enabled ? m_dataSet->State() : dsInactive;
}

void TDataSource::NotifyActive()
{
    DataEvent(deUpdateState, nullptr);
    // Links of a source that is now open must reload everything, so deDataSetChange follows the
    // state event.
    if (State() != dsInactive)
        DataEvent(deDataSetChange, nullptr);
}

void TDataSource::DataEvent(TDataEvent event, TField *field)
{
    // While disabled only state events pass, which is how links learn that the source went
    // inactive when Enabled is turned off.
    if (!m_enabled && event != deUpdateState)
        return;
    if (event == deUpdateState) {
        const TDataSetState state = State();
        // Repeated state events are dropped: m_lastState holds the state last reported, starting
        // at dsInactive, so attaching a closed dataset reports nothing.
        if (state == m_lastState)
            return;
        m_lastState = state;
    }
    // A copy is iterated so that hooks which attach or detach links do not disturb the loop.
    const QList<TDataLink *> links = m_links;
    for (TDataLink *link : links)
        link->Notify(event, field);
    // The source's own handlers run only after every link has reacted.
    switch (event) {
    case deUpdateState:
        OnStateChange(this);
        break;
    case deFieldChange:
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
        OnDataChange(this, field);
        break;
    case deUpdateRecord:
        OnUpdateData(this);
        break;
    case deLayoutChange:
        // Only the shape changed: no record or value to tell about.
        break;
    }
}

} // namespace plat
