/*
 * Applies form resource files to components. A registry maps lower-case short class names to
 * factories and keeps the folders searched for "<Class>.form" files. loadFormResources walks the
 * root's class chain from the class just below TComponent down to the root's own class, applying
 * each one's resource. Each application sets properties and creates children depth-first, then
 * binds event properties to the root's published handlers. ComponentLoading keeps the root and the
 * created components flagged as loading, and tells them Loaded only when the outermost application
 * completes.
 */
#include "platform/components/formloader.h"

#include "platform/components/collection.h"
#include "platform/components/typinfo.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPointer>

#include <utility>

namespace plat {

namespace Internal {

// Marks the root of an application of form resources and what they create as
// loading; the outermost application tells them Loaded once it is over.
class ComponentLoading
{
public:
    // Outermost only when the root was not yet loading, so nested applications leave finishing to
    // the outer one.
    explicit ComponentLoading(TComponent *root)
        : m_root(root)
        , m_outermost(!root->m_loading)
    {
        root->m_loading = true;
    }
    // On the way out of a failed load: nothing is told Loaded, and nothing
    // stays loading.
    ~ComponentLoading()
    {
        if (m_outermost)
            takeLoading();
    }
    ComponentLoading(const ComponentLoading &) = delete;
    ComponentLoading &operator=(const ComponentLoading &) = delete;

    static void mark(TComponent *component) { component->m_loading = true; }

    //! Root first, then the created components in creation order.
    void finish()
    {
        if (!m_outermost)
            return;
        // QPointer skips a component that an earlier Loaded deleted.
        for (const QPointer<TComponent> &component : takeLoading()) {
            if (component)
                component->Loaded();
        }
    }

private:
    QList<QPointer<TComponent>> takeLoading()
    {
        QList<QPointer<TComponent>> loading;
        // Only the root and its directly owned components are examined; every flag is cleared,
        // told Loaded or not.
        QList<TComponent *> candidates { m_root };
        candidates += m_root->Components();
        for (TComponent *component : std::as_const(candidates)) {
            if (std::exchange(component->m_loading, false))
                loading.append(component);
        }
        return loading;
    }

    TComponent *m_root;
    bool m_outermost;
};

} // namespace Internal

namespace {

struct ClassEntry
{
    const QMetaObject *metaObject;
    ComponentFactory factory;
};

struct Registry
{
    QMutex lock;
    QHash<QString, ClassEntry> classes; // keyed by lower-case short name
    QStringList folders;
};

Registry &registry()
{
    static Registry r;
    return r;
}

// Identifiers stay text here and property() resolves pointer-valued ones; list integers become
// decimal strings; a collection gives an invalid QVariant.
QVariant toVariant(const FormValue &value)
{
    switch (value.kind) {
    case FormValue::Kind::String:
    case FormValue::Kind::Ident:
        return value.text;
    case FormValue::Kind::Integer:
        return value.integer;
    case FormValue::Kind::Float:
        return value.number;
    case FormValue::Kind::List: {
        QStringList texts;
        for (const FormValue &v : value.list)
            texts.append(v.kind == FormValue::Kind::Integer ? QString::number(v.integer) : v.text);
        return texts;
    }
    case FormValue::Kind::Collection:
        break;
    }
    return {};
}

class Applier
{
public:
    Applier(TComponent *root, const FormResource &resource)
        : m_root(root)
        , m_file(resource.fileName)
    { }

    // A node's properties are written before its children are created.
    void node(QObject *target, const FormNode &n, const QString &item)
    {
        for (const FormProperty &p : n.properties)
            property(target, p, item);
        for (const FormNode &child : n.children)
            component(target, child);
    }

    void events(QObject *target, const FormNode &n, const QString &item)
    {
        for (const FormEvent &e : n.events) {
            if (propertyKind(target, e.event) != TTypeKind::tkMethod)
                throw EFormResourceError(m_file, e.line, item,
                                         QStringLiteral("unknown event %1").arg(e.event));
            // Handlers are looked up by published method name on the root only.
            const Method handler = publishedMethod(m_root, e.handler);
            if (!handler)
                throw EFormResourceError(m_file, e.line, item,
                                         QStringLiteral("unknown handler %1").arg(e.handler));
            try {
                writeProperty(target, e.event, QVariant::fromValue(handler));
            } catch (const Exception &error) {
                throw EFormResourceError(m_file, e.line, item,
                                         QStringLiteral("handler %1 does not fit %2: %3")
                                             .arg(e.handler, e.event, error.message()));
            }
        }
        // Runs after node has created every component, so each child name resolves under the root.
        for (const FormNode &child : n.children)
            events(m_root->FindComponent(child.name), child, child.name);
    }

private:
    void component(QObject *parent, const FormNode &n)
    {
        TComponent *c = m_root->FindComponent(n.name);
        // Without a class name, the node refers to an existing inherited component. With one, the
        // name must be free, and the component is created owned by the root.
        if (n.className.isEmpty()) {
            if (!c)
                throw EFormResourceError(m_file, n.line, n.name,
                                         QStringLiteral("no inherited component of that name"));
        } else {
            if (c)
                throw EFormResourceError(m_file, n.line, n.name,
                                         QStringLiteral("a component of that name exists"));
            c = createComponent(n.className, m_root);
            if (!c)
                throw EFormResourceError(m_file, n.line, n.name,
                                         QStringLiteral("unknown class %1").arg(n.className));
            // Marked at once so completion tells it Loaded; on a rename failure, deleting it
            // removes it from the root's list.
            Internal::ComponentLoading::mark(c);
            try {
                c->SetName(n.name);
            } catch (const Exception &error) {
                delete c;
                throw EFormResourceError(m_file, n.line, n.name, error.message());
            }
            // Nesting gives the visual parent where both sides are controls,
            // and the dataset of a field declared inside one.
            if (propertyKind(c, QStringLiteral("Parent")) == TTypeKind::tkClass) {
                try {
                    // A refused Parent write leaves the component without a visual parent.
                    writeProperty(c, QStringLiteral("Parent"), QVariant::fromValue(parent));
                } catch (const EPropertyError &) { }
            } else if (auto *dataSet = qobject_cast<TDataSet *>(parent);
                       dataSet && qobject_cast<TField *>(c)) {
                static_cast<TField *>(c)->SetDataSet(dataSet);
            }
        }
        node(c, n, n.name);
    }

    void property(QObject *target, const FormProperty &p, const QString &item)
    {
        QObject *object = target;
        const QStringList segments = p.path.split(QLatin1Char('.'));
        // Every segment but the last names an object-valued property: "Font.Style" walks to Font
        // and writes Style.
        for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
            object = objectProperty(object, segments.at(i));
            if (!object)
                throw EFormResourceError(m_file, p.line, item,
                                         QStringLiteral("unknown property %1").arg(p.path));
        }
        const QString name = segments.last();
        if (p.value.kind == FormValue::Kind::Collection) {
            auto *collection = qobject_cast<TCollection *>(objectProperty(object, name));
            if (!collection)
                throw EFormResourceError(m_file, p.line, item,
                                         QStringLiteral("%1 is no collection").arg(p.path));
            // A collection value replaces the whole list: one new item per element.
            collection->Clear();
            for (const FormNode &element : p.value.items)
                node(collection->Add(), element, item);
            return;
        }
        if (propertyKind(object, name) == TTypeKind::tkUnknown)
            throw EFormResourceError(m_file, p.line, item,
                                     QStringLiteral("unknown property %1").arg(p.path));
        QVariant value = toVariant(p.value);
        // An identifier for a QObject-pointer property names a component owned by the root, e.g.
        // DataSource = dsMain.
        if (p.value.kind == FormValue::Kind::Ident
            && publishedProperty(object, name)
                   ->metaType()
                   .flags()
                   .testFlag(QMetaType::PointerToQObject)) {
            // A reference to a sibling component (Parent, DataSource).
            QObject *target = m_root->FindComponent(p.value.text);
            if (!target)
                throw EFormResourceError(m_file, p.line, item,
                                         QStringLiteral("no component %1").arg(p.value.text));
            value = QVariant::fromValue(target);
        }
        try {
            writeProperty(object, name, value);
        } catch (const Exception &error) {
            throw EFormResourceError(m_file, p.line, item, error.message());
        }
    }

    TComponent *m_root;
    QString m_file;
};

} // namespace

QString shortClassName(const QMetaObject *metaObject)
{
    const QString full = QLatin1String(metaObject->className());
    // "plat::TComponent" gives "TComponent"; without ':' lastIndexOf returns -1 and the name stays
    // whole.
    return full.mid(full.lastIndexOf(QLatin1Char(':')) + 1);
}

void registerComponentClass(const QMetaObject *metaObject, ComponentFactory factory)
{
    QMutexLocker guard(&registry().lock);
    // Registering a short name again replaces the earlier entry, even from another namespace.
    registry().classes.insert(shortClassName(metaObject).toLower(), { metaObject, factory });
}

TComponent *createComponent(const QString &className, TComponent *owner)
{
    ComponentFactory factory = nullptr;
    {
        QMutexLocker guard(&registry().lock);
        const auto it = registry().classes.constFind(className.toLower());
        if (it != registry().classes.cend())
            factory = it->factory;
    }
    // Called outside the non-recursive lock, so a factory may itself use the registry; unknown
    // classes give null.
    return factory ? factory(owner) : nullptr;
}

void addFormResourceFolder(const QString &folder)
{
    QMutexLocker guard(&registry().lock);
    // The latest added folder is searched first.
    registry().folders.prepend(folder);
}

void removeFormResourceFolder(const QString &folder)
{
    QMutexLocker guard(&registry().lock);
    registry().folders.removeOne(folder);
}

QString formResourceText(const QString &className, QString *fileName)
{
    QStringList folders;
    {
        QMutexLocker guard(&registry().lock);
        folders = registry().folders;
    }
    // The built-in ":/forms" folder is searched last.
    folders.append(QStringLiteral(":/forms"));
    for (const QString &folder : folders) {
        // Unopenable files are skipped and the first readable one wins; an empty result means none
        // was found.
        QFile file(QDir(folder).filePath(className + QStringLiteral(".form")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        if (fileName)
            *fileName = file.fileName();
        return QString::fromUtf8(file.readAll());
    }
    return {};
}

void applyFormResource(TComponent *root, const FormResource &resource)
{
    Internal::ComponentLoading loading(root);
    Applier applier(root, resource);
    applier.node(root, resource.root, resource.className);
    // Events are bound only after all components of this resource exist.
    applier.events(root, resource.root, resource.className);
    loading.finish();
}

void loadFormResources(TComponent *root)
{
    QList<const QMetaObject *> chain;
    // Built base first: for TfrmZami04, the TfrmSingle resource is applied before the TfrmZami04
    // one.
    for (const QMetaObject *mo = root->metaObject(); mo && mo != &TComponent::staticMetaObject;
         mo = mo->superClass())
        chain.prepend(mo);
    Internal::ComponentLoading loading(root);
    for (const QMetaObject *mo : chain) {
        QString fileName;
        const QString className = shortClassName(mo);
        const QString text = formResourceText(className, &fileName);
        if (text.isEmpty())
            continue;
        const FormResource resource = parseFormResource(text, QFileInfo(fileName).fileName());
        // The resource must design the class it was found for, ignoring case.
        if (resource.className.compare(className, Qt::CaseInsensitive) != 0)
            throw EFormResourceError(
                resource.fileName, resource.root.line, resource.className,
                QStringLiteral("the resource of %1 designs %2").arg(className, resource.className));
        applyFormResource(root, resource);
    }
    // One finish for the whole chain, since each inner application is not outermost.
    loading.finish();
}

} // namespace plat
