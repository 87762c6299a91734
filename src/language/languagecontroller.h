#pragma once

#include "language/designtype.h"
#include "platform/components/component.h"
#include "platform/components/event.h"
#include "platform/core/exception.h"
#include "platform/data/datasource.h"

#include <QStringList>

#include <memory>
#include <pugixml.hpp>

// Language files: one XML document per class ("<folder><Class>.Lng") whose
// elements name components and whose attributes set their properties by
// path; message texts are elements with a "Msg" attribute.

namespace zami {

//! A language controller that cannot open its document or has none.
class LanguageControllerError : public plat::Exception
{
public:
    using Exception::Exception;
    const char *className() const override { return "LanguageControllerError"; }
};

//! Told before and after a component is read: the component, its element.
using TLoadComponentEvent = plat::Event<QObject *, pugi::xml_node>;

//! Applies one element's attributes to one component.
class ILangRead
{
public:
    virtual ~ILangRead() = default;
    virtual QObject *GetComponent() const = 0;
    virtual pugi::xml_node GetComponentNode() const = 0;
    virtual void SetComponent(QObject *component) = 0;
    virtual void SetComponentNode(pugi::xml_node node) = 0;
    //! Applies one attribute, by position (integer) or by name (text);
    //! a missing property, a bad index or a value that does not fit is skipped.
    virtual void ReadProperty(const QVariant &indexOrName) = 0;
    //! Applies every attribute in document order.
    virtual void ReadAll() = 0;
};

//! The reader of any component.
class TComponentRead : public ILangRead
{
public:
    TComponentRead(QObject *component, pugi::xml_node node);
    QObject *GetComponent() const override { return m_component; }
    pugi::xml_node GetComponentNode() const override { return m_node; }
    void SetComponent(QObject *component) override { m_component = component; }
    void SetComponentNode(pugi::xml_node node) override { m_node = node; }
    void ReadProperty(const QVariant &indexOrName) override;
    void ReadAll() override;

private:
    void apply(const pugi::xml_attribute &attribute);
    QObject *m_component;
    pugi::xml_node m_node;
};

//! The reader of combo boxes: replacing the items keeps the selected index.
class TCustomComboBoxRead : public TComponentRead
{
public:
    using TComponentRead::TComponentRead;
    void ReadAll() override;
};

//! The reader of the grid pack's data-aware combo boxes: replacing the items
//! keeps the selected index without touching the bound field.
class TwwDBCustomComboBoxRead : public TComponentRead
{
public:
    using TComponentRead::TComponentRead;
    void ReadAll() override;
};

//! Chooses the reader for a component.
class TReaderFactory
{
public:
    static std::unique_ptr<ILangRead> CreateReader(QObject *component, pugi::xml_node node);
};

//! Applies a document to a component tree.
class TLangReader
{
public:
    TLangReader(const pugi::xml_document *document, const QStringList &excluded,
                TLoadComponentEvent beforeLoad, TLoadComponentEvent afterLoad);
    void SetExcluded(const QStringList &excluded) { m_excluded = excluded; }
    //! The document element on a form or data module, the element named
    //! after each component not excluded, then the owned components in
    //! creation order.
    void ReadComponent(plat::TComponent *component);

private:
    void read(QObject *component, pugi::xml_node node);
    bool isExcluded(const QString &name) const;

    const pugi::xml_document *m_document;
    QStringList m_excluded;
    TLoadComponentEvent m_beforeLoad;
    TLoadComponentEvent m_afterLoad;
};

//! Loads a language document from a file or from inline XML and applies it.
class TLanguageController : public plat::TComponent
{
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(QStringList ExcludeControls READ ExcludeControls WRITE SetExcludeControls)
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QStringList XMLText READ XMLText WRITE SetXMLText)
    Q_PROPERTY(plat::Method BeforeOpen READ getBeforeOpen WRITE setBeforeOpen)
    Q_PROPERTY(plat::Method AfterOpen READ getAfterOpen WRITE setAfterOpen)
    Q_PROPERTY(plat::Method BeforeClose READ getBeforeClose WRITE setBeforeClose)
    Q_PROPERTY(plat::Method AfterClose READ getAfterClose WRITE setAfterClose)
    Q_PROPERTY(
        plat::Method BeforeLoadComponent READ getBeforeLoadComponent WRITE setBeforeLoadComponent)
    Q_PROPERTY(
        plat::Method AfterLoadComponent READ getAfterLoadComponent WRITE setAfterLoadComponent)

public:
    explicit TLanguageController(plat::TComponent *owner = nullptr);
    ~TLanguageController() override;

    //! True when a document with a document element is loaded.
    bool Active() const;
    //! Opens (LanguageControllerError when there is no file name or the XML
    //! is malformed) or closes the document; while a form resource is read
    //! the wish is kept and carried out once it is read through.
    void SetActive(bool active);
    QStringList ExcludeControls() const { return m_excludeControls; }
    void SetExcludeControls(const QStringList &names);
    QString FileName() const { return m_fileName; }
    //! A different name clears XMLText and closes the document.
    void SetFileName(const QString &fileName);
    QStringList XMLText() const { return m_xmlText; }
    //! Inline XML used instead of the file when not empty; closes the document.
    void SetXMLText(const QStringList &lines);
    //! The reader of the open document; LanguageControllerError when closed.
    TLangReader *GetActiveReader() const;
    //! The open document; null when closed.
    const pugi::xml_document *Document() const { return m_document.get(); }

    plat::TNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TLoadComponentEvent BeforeLoadComponent, AfterLoadComponent;
    PLAT_EVENT_ACCESSORS(BeforeOpen)
    PLAT_EVENT_ACCESSORS(AfterOpen)
    PLAT_EVENT_ACCESSORS(BeforeClose)
    PLAT_EVENT_ACCESSORS(AfterClose)
    PLAT_EVENT_ACCESSORS(BeforeLoadComponent)
    PLAT_EVENT_ACCESSORS(AfterLoadComponent)

protected:
    void Loaded() override;

private:
    void open();
    void close();

    QString m_fileName;
    std::unique_ptr<pugi::xml_document> m_document;
    QStringList m_excludeControls;
    std::unique_ptr<TLangReader> m_reader;
    QStringList m_xmlText;
    bool m_activeWhenLoaded = false;
};

//! The controller every window carries: its file is the language folder of
//! the configuration plus LangPackageName plus ".Lng".
class TKvLangController : public TLanguageController
{
    Q_OBJECT
    Q_PROPERTY(zami::TDesignType DesignType READ DesignType WRITE SetDesignType)
    Q_PROPERTY(QString LangPackageName READ LangPackageName WRITE SetLangPackageName)

public:
    explicit TKvLangController(plat::TComponent *owner = nullptr);
    TDesignType DesignType() const { return m_designType; }
    void SetDesignType(TDesignType type) { m_designType = type; }
    QString LangPackageName() const { return m_langPackageName; }
    void SetLangPackageName(const QString &name);

private:
    TDesignType m_designType = dtClient;
    QString m_langPackageName;
};

//! "CHS", "CHT" or "ENG" for the code pages 936, 950 and 437; empty otherwise.
QString LangCodeOf(const QString &codePage);
//! The base folder (client or server) + "MultiLanguage/<code>/"; empty when
//! the code page has no language or the folder does not exist.
QString GetLangFolder(TDesignType designType);
//! The text of the element `key`'s attribute "Msg" in <folder><fileName>.Lng,
//! read anew on every call; defaultText when the file, the element or the
//! attribute is missing or the file is not readable XML.
QString GetLangMsg(TDesignType designType, const QString &fileName, const QString &key,
                   const QString &defaultText);

//! Parses language XML bytes. Documents declared in GB2312, GBK, GB18030 or
//! Big5 are transcoded from their code page first.
pugi::xml_parse_result LoadLangDocument(pugi::xml_document &document, const QByteArray &bytes);

//! The last line (counted from 0) that a file may set in a string list by
//! "Lines_n" or "Items_n"; the list grows with empty lines up to it, and an
//! attribute beyond it is skipped and logged.
inline constexpr int MaxLangListLine = 9999;

//! Makes the language components creatable from form resources.
void registerLanguageComponents();

} // namespace zami
