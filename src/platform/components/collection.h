#pragma once

#include <QList>
#include <QObject>

#include <functional>

namespace plat {

class TCollection;

//! One element of a collection (a status panel, a list-view column); its
//! settings are its published properties.
class TCollectionItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Index READ Index)

public:
    explicit TCollectionItem(TCollection *collection);
    TCollection *Collection() const { return m_collection; }
    int Index() const;

signals:
    //! A published setting changed; the collection's owner repaints.
    void changed();

private:
    TCollection *m_collection;
};

//! An ordered list of items of one class, owned by a component's property
//! (Panels, Columns); addressed by index in paths such as Columns_1.Caption.
class TCollection : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Count READ Count)

public:
    using Factory = std::function<TCollectionItem *(TCollection *)>;
    TCollection(QObject *owner, Factory factory);
    ~TCollection() override;

    int Count() const { return int(m_items.size()); }
    //! The item at index; null outside the list.
    TCollectionItem *Item(int index) const;
    //! Appends a new item.
    TCollectionItem *Add();
    void Clear();

signals:
    //! Items were added, removed or changed.
    void changed();

private:
    friend class TCollectionItem;
    Factory m_factory;
    QList<TCollectionItem *> m_items;
};

} // namespace plat
