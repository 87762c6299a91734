/*
 * Compares the host object's DependencyVersion with this build's and refuses a mismatch, telling
 * the user first and then throwing.
 */
#include "kernel/messages.h"
#include "platform/remote/automation.h"
#include "platform/core/exception.h"
#include "plugin/dllmtctrller.h"

namespace zami {

namespace {

constexpr int kDependencyVersion = 8000;

int hostDependencyVersion(const plat::OleVariant &HostObject)
{
    return HostObject.toObject()->getProperty(QStringLiteral("DependencyVersion")).toInt();
}

[[noreturn]] void refuse(const QString &text)
{
    ShowMessage(text);
    throw plat::Exception(text);
}

} // namespace

void CheckHostVersion(const plat::OleVariant &HostObject)
{
    try {
        // Only an exact match passes. A higher host value means this library is the older one; a
        // lower value means the host is.
        if (hostDependencyVersion(HostObject) > kDependencyVersion)
            refuse(QStringLiteral("This program's version is too old, please update."));
        if (hostDependencyVersion(HostObject) < kDependencyVersion)
            refuse(QStringLiteral("HaldenWorkCenter version too old,please update."));
    } catch (const std::exception &e) {
        const QString text = QStringLiteral("HaldenWorkCenter version too old,please update!");
        ShowMessage(text);
        const auto *own = dynamic_cast<const plat::Exception *>(&e);
        throw plat::Exception(text + (own ? own->message() : QString::fromLocal8Bit(e.what())));
    }
}

} // namespace zami
