#include "platform/formloader.h"
#include "platform/typinfo.h"
#include "platform/widgets/comctrls.h"
#include "platform/widgets/form.h"
#include "platform/widgets/stdcontrols.h"

#include <mutex>

namespace plat {

void registerStandardControls()
{
    static std::once_flag once;
    std::call_once(once, [] {
        registerIntegerIdents(QMetaType::fromType<TColor>());
        registerEventSignature<QObject *>();
        registerEventSignature<QObject *, int &, int>();
        registerEventSignature<TDataSet *>();
        registerEventSignature<TDataSource *, TField *>();
        registerEventSignature<TField *>();
        registerComponentClass<TPanel>();
        registerComponentClass<TLabel>();
        registerComponentClass<TEdit>();
        registerComponentClass<TMaskEdit>();
        registerComponentClass<TMemo>();
        registerComponentClass<TComboBox>();
        registerComponentClass<TCheckBox>();
        registerComponentClass<TSpeedButton>();
        registerComponentClass<TBitBtn>();
        registerComponentClass<TStatusBar>();
        registerComponentClass<TListView>();
        registerComponentClass<TDataSource>();
    });
}

} // namespace plat
