#pragma once

#include "plugin/dllbasectrller.h"
#include "root/modulewindow.h"

namespace zami {

//! Makes a new program window with no owner.
using TModuleWindowClass = TModuleWindowContract *(*)();
//! Makes a new controller with the plain constructor.
using TControllerClass = TDLLBaseController *(*)();

//! The window class the library produces; set when the library loads.
extern TModuleWindowClass MainWindowClass;
//! The controller class the library produces; set once, by the controller unit.
extern TControllerClass ControllerClass;

//! What the export GetController does: a new controller of ControllerClass.
TDLLBaseController *NewController();

} // namespace zami
