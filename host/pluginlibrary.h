#pragma once

#include "hostserver.h"
#include "plugin/dllbasectrller.h"

#include <QStringList>

#include <memory>

namespace halden {

//! Why a library is no program.
class EPluginError : public EHostError
{
public:
    enum Kind { NotLoadable, NoGetController, NoController };
    EPluginError(QString message, Kind kind)
        : EHostError(std::move(message))
        , m_kind(kind)
    { }
    Kind kind() const { return m_kind; }
    const char *className() const override { return "EPluginError"; }

private:
    Kind m_kind;
};

//! A program library loaded with dlopen. It stays loaded for the life of
//! the process: the windows it made register types and hooks with the
//! toolkit that must not outlive their code.
class TPluginLibrary
{
public:
    //! EPluginError when the file cannot be loaded or exports no GetController.
    static std::shared_ptr<TPluginLibrary> Load(const QString &path);

    const QString &Path() const { return m_path; }
    //! "ZAMI04" for ".../Zami04C.so".
    QString ProgramID() const;
    //! A new controller from GetController; EPluginError when it raises.
    std::unique_ptr<zami::TDLLBaseController> NewController() const;

private:
    QString m_path;
    GetControllerFunc m_getController = nullptr;
};

//! The program libraries (*.so exporting GetController) in the folders, in
//! folder order, by file name within a folder. The libraries are only read,
//! never loaded.
QStringList FindPrograms(const QStringList &folders);

} // namespace halden
