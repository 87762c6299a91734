#pragma once

// The entry points of a library that provides automation classes (a server
// module). createAutomationObject loads the library registered for a ProgID
// with dlopen(RTLD_NOW | RTLD_LOCAL), checks OrvaneModuleAbiVersion and asks
// OrvaneCreateObject for the object. The objects cross the library boundary
// as C++ objects: module and host must be built from the same tree with the
// same compiler, which the version number stands for. Exceptions a member
// throws reach the caller as they are; the module exports nothing else.
//
//     ORVANE_AUTOMATION_MODULE
//     extern "C" ORVANE_MODULE_EXPORT plat::AutomationObject *OrvaneCreateObject(const char
//     *progId)
//     {
//         if (qstricmp(progId, "Vemi11S.Class1") == 0)
//             return new Vemi11Server;
//         return nullptr;
//     }

#include "platform/remote/automation.h"

//! Version of the module interface; raised whenever AutomationObject,
//! OleVariant or the entries below change in a way old modules cannot follow.
#define ORVANE_MODULE_ABI_VERSION 3

#define ORVANE_MODULE_EXPORT __attribute__((visibility("default")))

extern "C" {
//! Answers ORVANE_MODULE_ABI_VERSION as the module was built with.
typedef int (*OrvaneModuleAbiVersionFn)();
//! A new object of the class named by the UTF-8 ProgID (any letter case),
//! owned by the caller and deleted through its virtual destructor; null when
//! the library has no such class. May throw a plat::Exception.
typedef plat::AutomationObject *(*OrvaneCreateObjectFn)(const char *progId);
}

//! Defines OrvaneModuleAbiVersion in a module library.
#define ORVANE_AUTOMATION_MODULE                                                                   \
    extern "C" ORVANE_MODULE_EXPORT int OrvaneModuleAbiVersion()                                   \
    {                                                                                              \
        return ORVANE_MODULE_ABI_VERSION;                                                          \
    }
