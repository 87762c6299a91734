#include "kernel/xmlutils.h"

#include <pugixml.hpp>

namespace zami {

std::unique_ptr<pugi::xml_document> NewXMLDocument()
{
    return std::make_unique<pugi::xml_document>();
}

std::unique_ptr<pugi::xml_document> LoadXMLText(const QString &text, QString *error)
{
    auto doc = NewXMLDocument();
    const QByteArray utf8 = text.toUtf8();
    // The text is Unicode already: an encoding named in its declaration
    // (GB2312, Big5) no longer describes these bytes.
    const pugi::xml_parse_result result
        = doc->load_buffer(utf8.constData(), size_t(utf8.size()),
                           pugi::parse_default | pugi::parse_declaration, pugi::encoding_utf8);
    if (error)
        error->clear();
    if (!result) {
        if (error)
            *error = QStringLiteral("%1 at character %2")
                         .arg(QString::fromUtf8(result.description()))
                         .arg(QString::fromUtf8(utf8.left(result.offset)).size());
        doc->reset();
    }
    return doc;
}

} // namespace zami
