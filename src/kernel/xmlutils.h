#pragma once

#include <QString>

#include <memory>

namespace pugi {
class xml_document;
}

namespace zami {

//! A new, empty XML document (loading is always synchronous here).
std::unique_ptr<pugi::xml_document> NewXMLDocument();

//! A new document parsed from the text. Text that is no well-formed XML
//! gives an empty document, as the platform's DOM does; `error` (when given)
//! then says why and where, and stays empty on success.
std::unique_ptr<pugi::xml_document> LoadXMLText(const QString &text, QString *error = nullptr);

} // namespace zami
