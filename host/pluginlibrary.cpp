/*
 * Loads program libraries with dlopen and keeps one TPluginLibrary per absolute path in a
 * process-wide cache guarded by a mutex. Load returns a cached entry when there is one; otherwise
 * it checks the file, opens it and looks up GetController. NewController calls that entry and
 * turns any failure into EPluginError. FindPrograms reads ELF symbol tables instead of loading.
 */
#include "pluginlibrary.h"

#include "elfsymbols.h"
#include "kernel/programid.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <dlfcn.h>

namespace halden {

namespace {

QMutex loadedMutex;
// Nothing in this file removes entries, so a cached library and its dlopen handle stay for the
// life of the process.
QHash<QString, std::shared_ptr<TPluginLibrary>> loaded;

} // namespace

std::shared_ptr<TPluginLibrary> TPluginLibrary::Load(const QString &path)
{
    const QString full = QFileInfo(path).absoluteFilePath();
    QMutexLocker lock(&loadedMutex);
    // The lookup runs under the lock before any dlopen, so two threads loading one path get the
    // same object.
    if (auto it = loaded.constFind(full); it != loaded.constEnd())
        return *it;
    if (!QFileInfo(full).isFile())
        throw EPluginError(QStringLiteral("作业程序文档[%1]不存在").arg(full),
                           EPluginError::NotLoadable);
    // RTLD_NOW resolves all symbols now, so a missing dependency fails here, not mid-call.
    // RTLD_LOCAL keeps the library's symbols out of later lookups.
    void *handle = dlopen(QFile::encodeName(full).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw EPluginError(QStringLiteral("作业程序文档[%1]装入失败: %2")
                               .arg(full, QString::fromLocal8Bit(dlerror())),
                           EPluginError::NotLoadable);
    auto entry = reinterpret_cast<GetControllerFunc>(dlsym(handle, "GetController"));
    if (!entry) {
        // Closed only on this path: a library without GetController is never cached.
        dlclose(handle);
        throw EPluginError(QStringLiteral("[%1]不是作业程序: 没有输出 GetController").arg(full),
                           EPluginError::NoGetController);
    }
    auto library = std::shared_ptr<TPluginLibrary>(new TPluginLibrary);
    library->m_path = full;
    library->m_getController = entry;
    loaded.insert(full, library);
    return library;
}

QString TPluginLibrary::ProgramID() const
{
    return zami::ProgramIDOfFile(m_path);
}

std::unique_ptr<zami::TDLLBaseController> TPluginLibrary::NewController() const
{
    try {
        // Ownership is taken at once, so the controller is deleted if anything below throws.
        std::unique_ptr<zami::TDLLBaseController> controller(m_getController());
        if (!controller)
            throw EPluginError(QStringLiteral("[%1]的 GetController 没有交回控制器").arg(m_path),
                               EPluginError::NoController);
        return controller;
    } catch (const EPluginError &) {
        // Rethrown unchanged so its NoController kind and text are not wrapped a second time.
        throw;
    } catch (const std::exception &e) {
        throw EPluginError(QStringLiteral("[%1]的 GetController 失败: %2")
                               .arg(m_path, QString::fromLocal8Bit(e.what())),
                           EPluginError::NoController);
    }
}

QStringList FindPrograms(const QStringList &folders)
{
    QStringList programs;
    for (const QString &folder : folders) {
        const QDir dir(folder);
        // The symbol table tells, without loading: a library's load code is
        // foreign code, and a damaged one would take the host down with it.
        for (const QFileInfo &file :
             dir.entryInfoList({ QStringLiteral("*.so") }, QDir::Files, QDir::Name)) {
            if (ElfExportsSymbol(file.absoluteFilePath(), "GetController"))
                programs << file.absoluteFilePath();
        }
    }
    return programs;
}

} // namespace halden
