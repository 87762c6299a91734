/*
 * Holds one pugixml document behind a unique_ptr and answers lookups on it. Both constructors
 * start from DefaultText. LoadFromText swaps in a parsed document only once it has loaded with a
 * root element, and findNodes then makes sure a Components child exists. Settings live in
 * Component children of Components, keyed by an ID attribute, each holding named child elements
 * whose text is the value.
 */
#include "custom/mt_doc.h"

#include "kernel/xmlutils.h"
#include "platform/core/exception.h"

#include <QStringList>

#include <pugixml.hpp>

namespace zami {

namespace {

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

} // namespace

TMT_Doc::TMT_Doc()
    : m_doc(LoadXMLText(DefaultText()))
{
    findNodes();
}

TMT_Doc::TMT_Doc(const QString &text)
    : TMT_Doc()
{
    LoadFromText(text);
}

TMT_Doc::~TMT_Doc() = default;

QString TMT_Doc::DefaultText()
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><!-- TavoroERP用户设置 -->"
                          "<MT_User CompanyID=\"\" ProgID=\"\"><Components/></MT_User>");
}

void TMT_Doc::LoadFromText(const QString &text)
{
    QString error;
    auto doc = LoadXMLText(text, &error);
    if (!error.isEmpty())
        throw plat::Exception(QStringLiteral("The settings document does not load: %1").arg(error));
    // Both checks run before m_doc is replaced, so a text that fails leaves the previous document
    // in place.
    if (!doc->document_element())
        throw plat::Exception(QStringLiteral("The settings document has no root element"));
    m_doc = std::move(doc);
    findNodes();
}

void TMT_Doc::findNodes()
{
    // Creates Components when the loaded text lacks it, so Components() finds a node after every
    // successful load.
    ChildNode(Root(), QStringLiteral("Components"), true);
}

pugi::xml_node TMT_Doc::Root() const
{
    return m_doc->document_element();
}

pugi::xml_node TMT_Doc::Components() const
{
    return Root().child("Components");
}

pugi::xml_node TMT_Doc::ChildNode(pugi::xml_node parent, const QString &name, bool create) const
{
    const QByteArray tag = utf8(name);
    // pugixml's child() returns the first element with that name; when there is none and create is
    // false, the result is a null node.
    pugi::xml_node node = parent.child(tag.constData());
    if (!node && create)
        node = parent.append_child(tag.constData());
    return node;
}

pugi::xml_node TMT_Doc::ChildNodeByID(pugi::xml_node parent, const QString &name, const QString &id,
                                      bool create) const
{
    // Compared node by node: an ID holding quotes cannot break a query text.
    const QByteArray tag = utf8(name);
    const QByteArray key = utf8(id);
    // The first match in document order wins, so a later child with the same ID is never returned.
    for (pugi::xml_node node : parent.children(tag.constData()))
        if (key == node.attribute("ID").value())
            return node;
    if (!create)
        return {};
    pugi::xml_node node = parent.append_child(tag.constData());
    node.append_attribute("ID").set_value(key.constData());
    return node;
}

QString TMT_Doc::GetComponentSetting(const QString &id, const QString &name) const
{
    const pugi::xml_node component
        = ChildNodeByID(Components(), QStringLiteral("Component"), id, false);
    if (!component)
        return {};
    // A missing setting yields a null node whose text is empty, so the result is an empty string
    // rather than an error.
    return QString::fromUtf8(ChildNode(component, name, false).text().get());
}

QString TMT_Doc::SelectComponentIDs(const QString &path) const
{
    const QByteArray query = utf8(path);
    QStringList ids;
    try {
        for (const pugi::xpath_node &found : Root().select_nodes(query.constData())) {
            const QString id = QString::fromUtf8(found.node().attribute("ID").value());
            // Only the last five characters are kept: an ID "CMP0012345" gives "12345", and an ID
            // of five characters or fewer is kept whole.
            ids << id.right(5);
        }
    } catch (const pugi::xpath_exception &e) {
        throw plat::Exception(QString::fromUtf8(e.what()));
    }
    return ids.join(QLatin1Char(','));
}

QString TMT_Doc::Text() const
{
    struct Writer : pugi::xml_writer
    {
        QByteArray bytes;
        void write(const void *data, size_t size) override
        {
            bytes.append(static_cast<const char *>(data), qsizetype(size));
        }
    } writer;
    m_doc->save(writer, "", pugi::format_raw | pugi::format_no_declaration);
    return QString::fromUtf8(writer.bytes);
}

} // namespace zami
