/*
 * Checks the ownership rules of TComponent, which are kept apart from the QObject parent. Owned
 * components are listed in creation order and found by name, ignoring case. Names must be valid
 * and unique, ignoring case, within one owner. An owner frees what it owns, and a component that
 * is destroyed by any path leaves its owner's list.
 */
#include "platform/components/component.h"

#include <QPointer>
#include <QVariant>

#include <gtest/gtest.h>

namespace {

using plat::TComponent;

TEST(Component, OwnerKeepsCreationOrderAndFindsByNameIgnoringCase)
{
    TComponent owner;
    auto *a = new TComponent(&owner);
    a->SetName(QStringLiteral("cdsMain"));
    auto *b = new TComponent(&owner);
    b->SetName(QStringLiteral("dsMain"));
    ASSERT_EQ(owner.ComponentCount(), 2);
    EXPECT_EQ(owner.Components().at(0), a);
    EXPECT_EQ(owner.Components().at(1), b);
    EXPECT_EQ(owner.FindComponent(QStringLiteral("CDSMAIN")), a);
    EXPECT_EQ(owner.FindComponent(QStringLiteral("missing")), nullptr);
    // An owner that was never named reads back an empty Name through the meta-object property.
    EXPECT_EQ(owner.property("Name").toString(), QString());
    // Setting "Tag" through QObject::setProperty reaches the same value that Tag() returns.
    a->setProperty("Tag", 7);
    EXPECT_EQ(a->Tag(), 7);
}

TEST(Component, NamesAreUniqueWithinTheOwnerAndValid)
{
    TComponent owner;
    auto *a = new TComponent(&owner);
    a->SetName(QStringLiteral("edMA001"));
    auto *b = new TComponent(&owner);
    // A name that differs only in case clashes with a sibling. A name that starts with a digit is
    // refused. Either refusal leaves the name empty.
    EXPECT_THROW(b->SetName(QStringLiteral("EDma001")), plat::EComponentError);
    EXPECT_THROW(b->SetName(QStringLiteral("1abc")), plat::EComponentError);
    EXPECT_EQ(b->Name(), QString());
    // Uniqueness is checked within one owner only, so the same name is accepted under another
    // owner.
    TComponent other;
    auto *c = new TComponent(&other);
    EXPECT_NO_THROW(c->SetName(QStringLiteral("edMA001")));
}

TEST(Component, OwnerFreesWhatItOwnsAndDestroyedComponentsLeaveTheList)
{
    QPointer<TComponent> child;
    QPointer<TComponent> grandChild;
    {
        TComponent owner;
        child = new TComponent(&owner);
        // The grand-child is owned by the child, so freeing the child must free it in turn.
        grandChild = new TComponent(child);
        auto *gone = new TComponent(&owner);
        // Deleting an owned component directly takes it off the owner's list, leaving only the
        // child.
        delete gone;
        EXPECT_EQ(owner.ComponentCount(), 1);
        // The QObject parent is separate from the owner.
        QObject visualParent;
        child->setParent(&visualParent);
        // The child is moved off visualParent before the block ends, so only the owner frees it
        // when the scope closes.
        child->setParent(nullptr);
        EXPECT_EQ(child->Owner(), &owner);
    }
    // Both guarded pointers are null, so ownership freed the child and its own component as well.
    EXPECT_TRUE(child.isNull());
    EXPECT_TRUE(grandChild.isNull());
}

TEST(Component, VisualParentDeletingAComponentRemovesItFromItsOwner)
{
    TComponent owner;
    auto *parent = new QObject;
    auto *c = new TComponent(&owner);
    c->setParent(parent);
    // Deleting the QObject parent destroys the component. It must then leave the owner's list, or
    // the owner would later free it a second time.
    delete parent;
    EXPECT_EQ(owner.ComponentCount(), 0);
}

} // namespace
