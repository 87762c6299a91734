#pragma once

#include "platform/core/exception.h"

#include <QList>
#include <QString>

// Form resources: the designed components of one window or data module class,
// their settings and the names of their event handlers, as text. The format is
// documented in forms/README.md.

namespace plat {

//! A form resource that cannot be read or applied; the message names the
//! file, the line and the item ("TKVForm.form:12: pnlTop: unknown class TPanl").
class EFormResourceError : public Exception
{
public:
    EFormResourceError(const QString &fileName, int line, const QString &item,
                       const QString &reason);
    const QString &fileName() const { return m_fileName; }
    int line() const { return m_line; }
    const char *className() const override { return "EFormResourceError"; }

private:
    QString m_fileName;
    int m_line;
};

struct FormNode;

//! A designed value: a text, a number, an identifier (enumeration, set
//! element, colour or True/False), a list of values, or a list of
//! collection items each made of property settings.
struct FormValue
{
    enum class Kind { String, Integer, Float, Ident, List, Collection };
    Kind kind = Kind::String;
    QString text;
    qint64 integer = 0;
    double number = 0;
    QList<FormValue> list;
    QList<FormNode> items;
};

//! One property setting: a dotted property path and its value.
struct FormProperty
{
    QString path;
    FormValue value;
    int line = 0;
};

//! One event binding: the event property and the published handler's name.
struct FormEvent
{
    QString event;
    QString handler;
    int line = 0;
};

//! A component of the design: created by class name when className is set,
//! else an existing (inherited) component changed by name.
struct FormNode
{
    QString name;
    QString className;
    int line = 0;
    QList<FormProperty> properties;
    QList<FormEvent> events;
    QList<FormNode> children;
};

//! A parsed resource: the class it designs and its root node (the window or
//! data module itself).
struct FormResource
{
    QString fileName;
    QString className;
    bool isModule = false;
    FormNode root;
};

//! Parses resource text; EFormResourceError names fileName, line and item on
//! the first syntax error.
FormResource parseFormResource(const QString &text, const QString &fileName);

} // namespace plat
