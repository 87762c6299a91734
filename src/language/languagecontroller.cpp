/*
 * Applies a language file to live components: an XML document whose elements are named after
 * components and whose attributes are property paths with their texts. TLanguageController loads
 * the document from XMLText lines or from FileName and then holds a TLangReader. That reader walks
 * a component and everything it owns, asking TReaderFactory for a reader per component and calling
 * the before and after handlers around it. Active may be set while a resource is still loading;
 * opening then waits for Loaded. TKvLangController and GetLangMsg find their files in a
 * per-language folder chosen by the interface code page.
 */
#include "language/languagecontroller.h"

#include "kernel/alertlog.h"
#include "kernel/orvaneini.h"
#include "kernel/proputils.h"
#include "language/codeconverter.h"
#include "platform/components/collection.h"
#include "platform/components/formloader.h"
#include "platform/components/typinfo.h"
#include "platform/core/codepage.h"
#include "platform/widgets/form.h"
#include "platform/widgets/listview.h"
#include "platform/widgets/stdcontrols.h"
#include "platform/widgets/treeview.h"
#include "platform/widgets/wwdbcombo.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <mutex>
#include <utility>

namespace zami {

namespace {

QString text(const char *utf8)
{
    // pugixml names and values are UTF-8.
    return QString::fromUtf8(utf8);
}

// The first element of that tag anywhere in the document, the document
// element included. A walk instead of an XPath text keeps names from the
// outside from being read as expressions.
pugi::xml_node findElement(const pugi::xml_document &document, const QString &tag)
{
    // Compared as UTF-8 bytes, so the tag match is case-sensitive.
    const QByteArray name = tag.toUtf8();
    return document.find_node([&](const pugi::xml_node &node) {
        return node.type() == pugi::node_element && name == node.name();
    });
}

// "Columns_1" -> ("Columns", 1); a name without a numeric suffix -> (name, -1).
QPair<QString, int> splitIndex(const QString &segment)
{
    // The last underscore splits, so "My_Edit_3" gives ("My_Edit", 3); a leading underscore
    // ("_1"), a trailing one, or a non-numeric or negative suffix gives the whole segment and -1.
    const qsizetype bar = segment.lastIndexOf(QLatin1Char('_'));
    if (bar <= 0 || bar + 1 == segment.size())
        return { segment, -1 };
    bool ok = false;
    const int index = segment.mid(bar + 1).toInt(&ok);
    if (!ok || index < 0)
        return { segment, -1 };
    return { segment.left(bar), index };
}

int codePageOfDeclaration(const QByteArray &bytes)
{
    // Only the start of the file is inspected: the first 256 bytes, read as Latin-1, must begin,
    // after whitespace, with an XML declaration naming an encoding, matched ignoring case.
    static const QRegularExpression declaration(
        QStringLiteral(R"(^\s*<\?xml[^>]*encoding\s*=\s*["']([^"']+)["'])"),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = declaration.match(QString::fromLatin1(bytes.left(256)));
    if (!match.hasMatch())
        return 0;
    const QString encoding = match.captured(1).toUpper();
    if (encoding == QLatin1String("GB2312") || encoding == QLatin1String("GBK")
        || encoding == QLatin1String("GB18030") || encoding == QLatin1String("CP936"))
        return plat::CodePage::Gbk;
    if (encoding == QLatin1String("BIG5") || encoding == QLatin1String("BIG-5")
        || encoding == QLatin1String("CP950"))
        return plat::CodePage::Big5;
    // Any other encoding, or none, gives 0 and leaves detection to pugixml.
    return 0;
}

QString parseError(const pugi::xml_parse_result &result)
{
    // The offset is pugixml's byte offset into the parsed buffer.
    return QStringLiteral("%1 at offset %2").arg(text(result.description())).arg(result.offset);
}

} // namespace

pugi::xml_parse_result LoadLangDocument(pugi::xml_document &document, const QByteArray &bytes)
{
    // pugixml decodes only Unicode encodings and Latin-1, so files declared as GB or Big5 are
    // decoded here and handed over as UTF-8 with the encoding fixed.
    if (const int codePage = codePageOfDeclaration(bytes)) {
        const QByteArray utf8 = plat::decodeFromCodePage(bytes, codePage).toUtf8();
        return document.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default,
                                    pugi::encoding_utf8);
    }
    return document.load_buffer(bytes.constData(), size_t(bytes.size()), pugi::parse_default,
                                pugi::encoding_auto);
}

// The node is a handle into a document that must outlive this reader.
TComponentRead::TComponentRead(QObject *component, pugi::xml_node node)
    : m_component(component)
    , m_node(node)
{ }

void TComponentRead::ReadProperty(const QVariant &indexOrName)
{
    // A string picks the attribute by name; anything else is a position in attribute order. A
    // missing name, a negative or non-numeric index, or an index past the last attribute reads
    // nothing.
    if (indexOrName.typeId() == QMetaType::QString) {
        const QByteArray name = indexOrName.toString().toUtf8();
        if (const pugi::xml_attribute attribute = m_node.attribute(name.constData()))
            apply(attribute);
        return;
    }
    bool ok = false;
    const int index = indexOrName.toInt(&ok);
    if (!ok || index < 0)
        return;
    int i = 0;
    for (const pugi::xml_attribute &attribute : m_node.attributes())
        if (i++ == index) {
            apply(attribute);
            return;
        }
}

void TComponentRead::ReadAll()
{
    for (const pugi::xml_attribute &attribute : m_node.attributes())
        apply(attribute);
}

void TComponentRead::apply(const pugi::xml_attribute &attribute)
{
    // Resolves the attribute name as a dotted path from the component: "Columns_1.Caption" walks
    // to item 1 of the Columns collection and sets its Caption, and "Font.Name" walks to the Font
    // object. A step that yields no object drops the attribute.
    const QString value = text(attribute.value());
    const QStringList segments = text(attribute.name()).split(QLatin1Char('.'));
    QObject *object = m_component;
    for (qsizetype i = 0; object && i + 1 < segments.size(); ++i) {
        const auto [name, index] = splitIndex(segments.at(i).trimmed());
        if (index < 0) {
            object = plat::objectProperty(object, name);
            continue;
        }
        const bool items = name.compare(QLatin1String("Items"), Qt::CaseInsensitive) == 0;
        // Indexed steps are understood only for Items and Columns; any other indexed name drops
        // the whole attribute.
        if (!items && name.compare(QLatin1String("Columns"), Qt::CaseInsensitive) != 0)
            return;
        // A tree view counts its nodes through all levels, depth first.
        if (auto *tree = qobject_cast<plat::TTreeView *>(object); tree && items) {
            object = tree->AllNodes().value(index);
            continue;
        }
        // Otherwise the property must be a TCollection; anything else ends the walk with no
        // object.
        auto *collection = qobject_cast<plat::TCollection *>(plat::objectProperty(object, name));
        object = collection ? collection->Item(index) : nullptr;
    }
    if (!object)
        return;
    const auto [name, index] = splitIndex(segments.last().trimmed());
    if (index >= 0) {
        // One line of a string list; shorter lists grow with empty lines.
        const auto property = plat::publishedProperty(object, name);
        if (!property || property->metaType().id() != QMetaType::QStringList)
            return;
        // Indices above MaxLangListLine are logged and skipped rather than growing the list.
        if (index > MaxLangListLine) {
            WriteAlertLog(QStringLiteral("language"),
                          QStringLiteral("%1 %2: line %3 is beyond the last line %4 a language "
                                         "file may set; skipped")
                              .arg(text(m_node.name()), text(attribute.name()))
                              .arg(index)
                              .arg(MaxLangListLine));
            return;
        }
        QStringList lines = property->read(object).toStringList();
        // "Lines_3" on a one-line list adds three empty lines and puts the value in the fourth.
        while (lines.size() <= index)
            lines.append(QString());
        lines[index] = value;
        property->write(object, lines);
        return;
    }
    // An unindexed last segment is set through SetPropByPath with the attribute text.
    SetPropByPath(object, name, value);
}

void TCustomComboBoxRead::ReadAll()
{
    // Rewriting Items can move the selection, so the index is saved first and written back
    // afterwards whether or not it changed.
    const qint64 index = GetOrdPropByName(GetComponent(), QStringLiteral("ItemIndex"));
    TComponentRead::ReadAll();
    SetOrdPropByName(GetComponent(), QStringLiteral("ItemIndex"), index);
}

void TwwDBCustomComboBoxRead::ReadAll()
{
    auto *combo = qobject_cast<plat::TwwDBCustomComboBox *>(GetComponent());
    // A component that is not a DB combo box is read plainly.
    if (!combo) {
        TComponentRead::ReadAll();
        return;
    }
    const int index = combo->ItemIndex();
    TComponentRead::ReadAll();
    // Showing an item is no pick: the field keeps its value.
    if (combo->ItemIndex() != index)
        combo->SetItemIndex(index);
}

std::unique_ptr<ILangRead> TReaderFactory::CreateReader(QObject *component, pugi::xml_node node)
{
    // The first match wins, so the DB combo box test must stay before the plain combo box test.
    if (qobject_cast<plat::TwwDBCustomComboBox *>(component))
        return std::make_unique<TwwDBCustomComboBoxRead>(component, node);
    if (qobject_cast<plat::TComboBox *>(component))
        return std::make_unique<TCustomComboBoxRead>(component, node);
    return std::make_unique<TComponentRead>(component, node);
}

// The document is borrowed; the owning controller resets this reader before it resets the
// document.
TLangReader::TLangReader(const pugi::xml_document *document, const QStringList &excluded,
                         TLoadComponentEvent beforeLoad, TLoadComponentEvent afterLoad)
    : m_document(document)
    , m_excluded(excluded)
    , m_beforeLoad(std::move(beforeLoad))
    , m_afterLoad(std::move(afterLoad))
{ }

bool TLangReader::isExcluded(const QString &name) const
{
    return std::any_of(m_excluded.cbegin(), m_excluded.cend(), [&](const QString &e) {
        // Names compare trimmed and ignoring case.
        return e.trimmed().compare(name.trimmed(), Qt::CaseInsensitive) == 0;
    });
}

void TLangReader::read(QObject *component, pugi::xml_node node)
{
    // The handlers run around each component's read, the before handler first; a fresh reader is
    // made for every call.
    m_beforeLoad(component, node);
    TReaderFactory::CreateReader(component, node)->ReadAll();
    m_afterLoad(component, node);
}

void TLangReader::ReadComponent(plat::TComponent *component)
{
    if (!component || !m_document)
        return;
    // A form or data module also gets the attributes of the document element, whatever its tag,
    // before those of the element named after it.
    if (qobject_cast<plat::TForm *>(component) || qobject_cast<plat::TDataModule *>(component)) {
        if (const pugi::xml_node root = m_document->document_element())
            read(component, root);
    }
    const QString name = component->Name();
    // Exclusion skips only the component's own element; its owned components are still visited
    // below.
    if (!name.isEmpty() && !isExcluded(name)) {
        // The first element with that tag anywhere in the document is used, the document element
        // included.
        if (const pugi::xml_node node = findElement(*m_document, name))
            read(component, node);
    }
    // A copy: a handler may create or free components.
    const QList<plat::TComponent *> owned = component->Components();
    for (plat::TComponent *child : owned)
        ReadComponent(child);
}

TLanguageController::TLanguageController(plat::TComponent *owner)
    : plat::TComponent(owner)
{ }

TLanguageController::~TLanguageController() = default;

bool TLanguageController::Active() const
{
    // Active means a parsed document with a document element; a failed open leaves none.
    return m_document && m_document->document_element();
}

void TLanguageController::SetActive(bool active)
{
    // A resource may name Active before FileName or LangPackageName.
    if (IsLoading()) {
        // The wish is kept and applied in Loaded.
        m_activeWhenLoaded = active;
        return;
    }
    // Setting the current state again does nothing, so a second Active=true does not reload the
    // file.
    if (active == Active())
        return;
    if (active)
        open();
    else
        close();
}

void TLanguageController::open()
{
    // BeforeOpen runs first. The previous reader and document are then released before parsing, so
    // a failing open leaves the controller inactive.
    BeforeOpen(this);
    m_reader.reset();
    m_document.reset();
    auto document = std::make_unique<pugi::xml_document>();
    pugi::xml_parse_result result;
    // XMLText lines take precedence over FileName; they are joined with newlines and parsed as
    // UTF-8, without the GB and Big5 handling of LoadLangDocument.
    if (!m_xmlText.isEmpty()) {
        const QByteArray utf8 = m_xmlText.join(QLatin1Char('\n')).toUtf8();
        result = document->load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default,
                                       pugi::encoding_utf8);
    } else {
        QFile file(m_fileName);
        // An empty file name and an unreadable file raise the same error.
        if (m_fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
            throw LanguageControllerError(QStringLiteral("Cannot Find File %1!").arg(m_fileName));
        result = LoadLangDocument(*document, file.readAll());
    }
    if (!result)
        throw LanguageControllerError(parseError(result));
    // A document with no element, such as whitespace only, is refused.
    if (!document->document_element())
        throw LanguageControllerError(QStringLiteral("No document element"));
    m_document = std::move(document);
    // The reader gets the exclusions and handlers current at this moment; later exclusion changes
    // reach it through SetExcludeControls.
    m_reader = std::make_unique<TLangReader>(m_document.get(), m_excludeControls,
                                             BeforeLoadComponent, AfterLoadComponent);
    // AfterOpen is reached only after a successful load.
    AfterOpen(this);
}

void TLanguageController::Loaded()
{
    TComponent::Loaded();
    // std::exchange clears the flag, so a later Loaded does not open again.
    if (std::exchange(m_activeWhenLoaded, false))
        SetActive(true);
}

void TLanguageController::close()
{
    BeforeClose(this);
    // The reader goes first, since it points into the document.
    m_reader.reset();
    m_document.reset();
    AfterClose(this);
}

void TLanguageController::SetExcludeControls(const QStringList &names)
{
    m_excludeControls = names;
    if (m_reader)
        m_reader->SetExcluded(names);
}

void TLanguageController::SetFileName(const QString &fileName)
{
    // An unchanged name keeps the open document.
    if (fileName == m_fileName)
        return;
    m_fileName = fileName;
    // Clearing XMLText makes the next open read the file.
    m_xmlText.clear();
    if (!IsLoading())
        SetActive(false);
}

void TLanguageController::SetXMLText(const QStringList &lines)
{
    m_xmlText = lines;
    // Unlike SetFileName, there is no equality check: every call closes an open document outside
    // loading.
    if (!IsLoading())
        SetActive(false);
}

TLangReader *TLanguageController::GetActiveReader() const
{
    // Throws LanguageControllerError instead of returning null.
    if (!Active() || !m_reader)
        throw LanguageControllerError(QStringLiteral("No active LanguageController!"));
    return m_reader.get();
}

TKvLangController::TKvLangController(plat::TComponent *owner)
    : TLanguageController(owner)
{ }

void TKvLangController::SetLangPackageName(const QString &name)
{
    if (name == m_langPackageName)
        return;
    m_langPackageName = name;
    // When no language folder exists, the path is just the package name plus ".Lng".
    SetFileName(GetLangFolder(m_designType) + name + QStringLiteral(".Lng"));
}

QString LangCodeOf(const QString &codePage)
{
    // Code pages compare after trimming; unknown ones give an empty code.
    const QString page = codePage.trimmed();
    if (page == QLatin1String("936"))
        return QStringLiteral("CHS");
    if (page == QLatin1String("950"))
        return QStringLiteral("CHT");
    if (page == QLatin1String("437"))
        return QStringLiteral("ENG");
    return {};
}

QString GetLangFolder(TDesignType designType)
{
    QString base, codePage;
    if (designType == dtServer) {
        const TOrvaneIniS ini;
        base = ini.ServerPath;
        codePage = ini.UICodePage;
    } else {
        const TOrvaneIniC ini;
        base = ini.ClientPath;
        codePage = ini.UICodePage;
    }
    const QString code = LangCodeOf(codePage);
    if (code.isEmpty())
        return {};
    // A base of "Client/" with code page "950" gives "Client/MultiLanguage/CHT/".
    const QString folder = base + QStringLiteral("MultiLanguage/") + code + QLatin1Char('/');
    // A missing folder also gives an empty string, so callers end up with the bare file name.
    return QDir(folder).exists() ? folder : QString();
}

QString GetLangMsg(TDesignType designType, const QString &fileName, const QString &key,
                   const QString &defaultText)
{
    QFile file(GetLangFolder(designType) + fileName + QStringLiteral(".Lng"));
    // An empty key, a file that cannot be opened, or a parse failure each return defaultText.
    if (key.isEmpty() || !file.open(QIODevice::ReadOnly))
        return defaultText;
    pugi::xml_document document;
    if (!LoadLangDocument(document, file.readAll()))
        return defaultText;
    // As "//key/@Msg" selects: the first element of the key that has the attribute.
    const QByteArray name = key.toUtf8();
    const pugi::xml_node element = document.find_node([&](const pugi::xml_node &node) {
        // Elements named after the key but without a Msg attribute are passed over.
        return node.type() == pugi::node_element && name == node.name() && node.attribute("Msg");
    });
    return element ? text(element.attribute("Msg").value()) : defaultText;
}

void registerLanguageComponents()
{
    static std::once_flag once;
    // call_once makes registration happen once, even with concurrent callers.
    std::call_once(once, [] {
        plat::registerComponentClass<TCodeConverter>();
        plat::registerComponentClass<TLanguageController>();
        plat::registerComponentClass<TKvLangController>();
        // Form resources bind BeforeLoadComponent/AfterLoadComponent by name.
        plat::registerEventSignature<QObject *, pugi::xml_node>();
    });
}

} // namespace zami
