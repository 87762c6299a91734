#include "module.h"

namespace zami::server {

ServerModule::ServerModule(QString className)
    : m_className(std::move(className))
{ }

void ServerModule::addMember(const QString &name, int minArgs, Member member)
{
    m_members.insert(name.toUpper(), { minArgs, std::move(member) });
}

plat::OleVariant ServerModule::invoke(const QString &name, QList<plat::OleVariant> &args)
{
    const auto it = m_members.constFind(name.toUpper());
    if (it == m_members.constEnd())
        throw plat::Exception(QStringLiteral("%1 has no member \"%2\"").arg(m_className, name));
    if (args.size() < it->first)
        throw plat::Exception(QStringLiteral("%1.%2 takes %3 arguments, %4 given")
                                  .arg(m_className, name)
                                  .arg(it->first)
                                  .arg(args.size()));
    m_abandoned = false;
    return it->second(args);
}

plat::OleVariant ServerModule::getProperty(const QString &name)
{
    QList<plat::OleVariant> none;
    return invoke(name, none);
}

void ServerModule::setProperty(const QString &name, const plat::OleVariant &)
{
    throw plat::Exception(
        QStringLiteral("%1 has no writable property \"%2\"").arg(m_className, name));
}

QList<plat::OleVariant> argList(const plat::OleVariant &v)
{
    if (v.isArray() && v.dimCount() == 1)
        return v.toList();
    if (v.isBlank())
        return {};
    return { v };
}

plat::OleVariant rowsToVariant(const QList<Row> &rows)
{
    if (rows.isEmpty())
        return {};
    QList<plat::OleVariant> list;
    list.reserve(rows.size());
    for (const Row &r : rows)
        list.append(plat::OleVariant::fromList(r));
    return plat::OleVariant::fromList(list);
}

} // namespace zami::server
