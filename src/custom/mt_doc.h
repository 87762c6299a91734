#pragma once

#include <QString>

#include <memory>

namespace pugi {
class xml_document;
class xml_node;
} // namespace pugi

namespace zami {

class TCodeConverter;

//! The per-user settings document of a program window: one XML document per
//! company and program, as the application server keeps it. This holds and
//! queries it; applying its settings to a window belongs to the
//! customisation layer.
class TMT_Doc
{
public:
    //! The default document: a root MT_User holding an empty Components.
    TMT_Doc();
    //! The default document, then LoadFromText(text).
    explicit TMT_Doc(const QString &text);
    ~TMT_Doc();
    TMT_Doc(const TMT_Doc &) = delete;
    TMT_Doc &operator=(const TMT_Doc &) = delete;

    //! The text of the document used when the server has none.
    static QString DefaultText();

    //! Replaces the document by the text; a text that is no XML raises
    //! plat::Exception naming the fault and leaves the document unchanged.
    void LoadFromText(const QString &text);
    //! The root element and its Components child (created when missing).
    pugi::xml_node Root() const;
    pugi::xml_node Components() const;
    //! The first child element named `name`; appended when missing and `create`.
    pugi::xml_node ChildNode(pugi::xml_node parent, const QString &name, bool create) const;
    //! The child `name` whose attribute ID equals `id`; appended when missing and `create`.
    pugi::xml_node ChildNodeByID(pugi::xml_node parent, const QString &name, const QString &id,
                                 bool create) const;
    //! The text of setting `name` of component `id`; empty when any part is missing.
    QString GetComponentSetting(const QString &id, const QString &name) const;
    //! The XPath `path` evaluated from the root element: the last five
    //! characters of each found node's ID, comma-separated.
    QString SelectComponentIDs(const QString &path) const;
    //! The document as text.
    QString Text() const;

    //! The window's converter, for texts applied to the window; not owned.
    TCodeConverter *Converter = nullptr;

private:
    void findNodes();
    std::unique_ptr<pugi::xml_document> m_doc;
};

} // namespace zami
