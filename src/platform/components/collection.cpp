/*
 * Keeps an ordered list of items made by the collection's factory. Each item's changed signal is
 * forwarded through the collection's. The collection itself emits changed on Add, and on Clear
 * when items were removed. Clear and the destructor delete the items.
 */
#include "platform/components/collection.h"

namespace plat {

TCollectionItem::TCollectionItem(TCollection *collection)
    : QObject(collection)
    , m_collection(collection)
{
    connect(this, &TCollectionItem::changed, collection, &TCollection::changed);
}

int TCollectionItem::Index() const
{
    // Linear search; -1 when the item is not in the list.
    return int(m_collection->m_items.indexOf(this));
}

TCollection::TCollection(QObject *owner, Factory factory)
    : QObject(owner)
    , m_factory(std::move(factory))
{ }

TCollection::~TCollection()
{
    qDeleteAll(std::exchange(m_items, {}));
}

TCollectionItem *TCollection::Item(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

TCollectionItem *TCollection::Add()
{
    TCollectionItem *item = m_factory(this);
    m_items.append(item);
    emit changed();
    return item;
}

void TCollection::Clear()
{
    const QList<TCollectionItem *> items = std::exchange(m_items, {});
    qDeleteAll(items);
    if (!items.isEmpty())
        emit changed();
}

} // namespace plat
