/*
 * Loads the conversion library at run time with dlopen, trying each candidate until one opens, and
 * resolves five entries by name. The two conversion entries are required and the other three are
 * optional. unload closes the handle and nulls every pointer; both the destructor and the failure
 * path in the constructor use it.
 */
#include "language/translator.h"

#include "platform/core/exception.h"
#include "platform/core/sysinfo.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace zami {

namespace {

template<typename Proc> Proc entry(void *handle, const char *name)
{
    // dlsym gives null for a missing name, and the cast does not check the signature.
    return reinterpret_cast<Proc>(dlsym(handle, name));
}

} // namespace

QStringList TTranslator::LibraryCandidates(const QString &libraryName)
{
    // Any slash marks a path, which is tried as given and nowhere else.
    if (libraryName.contains(QLatin1Char('/')))
        return { libraryName };
    // The plug-in may sit in any work folder; the library ships beside the
    // host program.
    QStringList candidates;
    const QString hostDir = plat::executableDir();
    if (!hostDir.isEmpty() && QFileInfo::exists(hostDir + libraryName))
        candidates << hostDir + libraryName;
    candidates << libraryName;
    return candidates;
}

TTranslator::TTranslator(const QString &libraryName)
{
    for (const QString &candidate : LibraryCandidates(libraryName)) {
        // RTLD_NOW resolves every symbol now, so a missing dependency fails here. RTLD_LOCAL keeps
        // the library's symbols out of later lookups.
        m_handle = dlopen(QFile::encodeName(candidate).constData(), RTLD_NOW | RTLD_LOCAL);
        if (m_handle)
            break;
    }
    if (!m_handle) {
        // The loader's own reason (a missing dependency, a wrong architecture)
        // goes to the log; the user sees the short message.
        qWarning("%s", dlerror());
        throw plat::Exception(QStringLiteral("Load Library %1 Error!").arg(libraryName));
    }

    m_gbToBig5 = entry<KvConvertProc>(m_handle, "GBtoBIG5");
    m_big5ToGb = entry<KvConvertProc>(m_handle, "BIG5toGB");
    m_getBig5Data = entry<KvCharDataProc>(m_handle, "GetBIG5Data");
    m_getGbData = entry<KvCharDataProc>(m_handle, "GetGBData");
    m_saveOrder = entry<KvSaveOrderProc>(m_handle, "SaveOrder");

    if (!m_gbToBig5 || !m_big5ToGb) {
        // A throwing constructor skips the destructor, so the handle is closed here.
        unload();
        throw plat::Exception(QStringLiteral("Get Library Procedure Address Error!"));
    }
}

TTranslator::~TTranslator()
{
    unload();
}

void TTranslator::unload()
{
    if (m_handle)
        dlclose(m_handle);
    m_handle = nullptr;
    m_gbToBig5 = m_big5ToGb = nullptr;
    m_getBig5Data = m_getGbData = nullptr;
    m_saveOrder = nullptr;
}

QByteArray TTranslator::GBtoBIG5(const QByteArray &text) const
{
    if (!m_gbToBig5)
        return text;
    QByteArray result;
    // result is passed as the output argument for the library to fill.
    m_gbToBig5(text, result);
    return result;
}

QByteArray TTranslator::BIG5toGB(const QByteArray &text) const
{
    if (!m_big5ToGb)
        return text;
    QByteArray result;
    m_big5ToGb(text, result);
    return result;
}

} // namespace zami
