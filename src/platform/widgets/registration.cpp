/*
 * Passes the colour and cursor types, each event parameter list the controls use, and each
 * control, data and persistent field class to the component layer's registration helpers. All of
 * it sits in one function body behind a std::call_once, so repeated or concurrent calls run the
 * list only once per process. The function keeps no state of its own beyond the once flag.
 */
#include "platform/components/formloader.h"
#include "platform/components/typinfo.h"
#include "platform/data/clientdataset.h"
#include "platform/data/wwclientdataset.h"
#include "platform/data/wwdatasource.h"
#include "platform/remote/socketconnection.h"
#include "platform/widgets/dbctrls.h"
#include "platform/widgets/dbgrids.h"
#include "platform/widgets/extctrls.h"
#include "platform/widgets/form.h"
#include "platform/widgets/grids.h"
#include "platform/widgets/imagelist.h"
#include "platform/widgets/listview.h"
#include "platform/widgets/menus.h"
#include "platform/widgets/pagecontrol.h"
#include "platform/widgets/statusbar.h"
#include "platform/widgets/stdcontrols.h"
#include "platform/widgets/stringaligngrid.h"
#include "platform/widgets/toolbar.h"
#include "platform/widgets/treeview.h"
#include "platform/widgets/wwdbcombo.h"
#include "platform/widgets/wwdbgrid.h"

#include <QPainter>

#include <mutex>

namespace plat {

// Callable any number of times and from any thread; only the first call that completes does the
// work.
void registerStandardControls()
{
    // The flag is a function-local static, so it lives for the whole process and its own
    // initialization is thread-safe. If the lambda throws, std::call_once leaves the flag unset.
    // The next call then runs the whole list again from the top, repeating the calls that had
    // already finished.
    static std::once_flag once;
    std::call_once(once, [] {
        // TColor and TCursor go to registerIntegerIdents by their QMetaType, while the other
        // helpers take their type as a template argument.
        registerIntegerIdents(QMetaType::fromType<TColor>());
        registerIntegerIdents(QMetaType::fromType<TCursor>());
        // Each entry is a distinct parameter list. For example, QObject *, bool & matches
        // TPageControl::OnChanging, whose handler clears the bool to refuse a page change. An
        // event whose parameter list is not listed here has no matching entry.
        registerEventSignature<QObject *>();
        registerEventSignature<QObject *, int &, int>();
        registerEventSignature<TDataSet *>();
        registerEventSignature<TDataSource *, TField *>();
        registerEventSignature<TField *>();
        registerEventSignature<QObject *, QChar &>();
        registerEventSignature<QObject *, bool &>();
        registerEventSignature<QObject *, int, int, bool &>();
        registerEventSignature<QObject *, QPainter *, QRect, bool>();
        registerEventSignature<QObject *, TField *, int, bool, TFont *, TColor &>();
        registerEventSignature<QObject *, const QString &, TFont *, TColor &>();
        registerEventSignature<QObject *, TField *, int &>();
        registerEventSignature<QObject *, const QString &>();
        registerEventSignature<QObject *, int, int, int, int>();
        registerEventSignature<QObject *, int, int, int>();
        registerEventSignature<QObject *, int, int, int, TFont *, TColor &>();
        registerEventSignature<QObject *, int, int, int, bool &>();
        registerEventSignature<QObject *, TListItem *, QString &>();
        // Component classes follow the signatures. TPageControl and TTabSheet are listed
        // separately because a tab sheet is a component of its own that becomes a page by taking
        // the page control as Parent.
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
        registerComponentClass<TRadioButton>();
        registerComponentClass<TListBox>();
        registerComponentClass<TCheckListBox>();
        registerComponentClass<TRadioGroup>();
        registerComponentClass<TBevel>();
        registerComponentClass<TSplitter>();
        registerComponentClass<TScrollBox>();
        registerComponentClass<TGauge>();
        registerComponentClass<TPageControl>();
        registerComponentClass<TTabSheet>();
        registerComponentClass<TImageList>();
        registerComponentClass<TTreeView>();
        registerComponentClass<TToolBar>();
        registerComponentClass<TToolButton>();
        registerComponentClass<TStringGrid>();
        registerComponentClass<TStringAlignGrid>();
        registerComponentClass<TMainMenu>();
        registerComponentClass<TPopupMenu>();
        registerComponentClass<TMenuItem>();
        registerComponentClass<TDBEdit>();
        registerComponentClass<TDBComboBox>();
        registerComponentClass<TDBCheckBox>();
        registerComponentClass<TDBGrid>();
        registerComponentClass<TwwDBGrid>();
        registerComponentClass<TDataSource>();
        registerComponentClass<TwwDBComboBox>();
        // The ww-prefixed dataset and data source are listed apart from TClientDataSet and
        // TDataSource, so each class name gets its own entry.
        registerComponentClass<TwwClientDataSet>();
        registerComponentClass<TwwDataSource>();
        registerComponentClass<TClientDataSet>();
        registerComponentClass<TSocketConnection>();
        registerComponentClass<TSimpleObjectBroker>();
        // Persistent fields of a data module's datasets.
        registerComponentClass<TStringField>();
        registerComponentClass<TFixedCharField>();
        registerComponentClass<TWideStringField>();
        registerComponentClass<TIntegerField>();
        registerComponentClass<TSmallintField>();
        registerComponentClass<TWordField>();
        registerComponentClass<TLargeintField>();
        registerComponentClass<TFloatField>();
        registerComponentClass<TCurrencyField>();
        registerComponentClass<TBCDField>();
        registerComponentClass<TBooleanField>();
        registerComponentClass<TDateTimeField>();
        registerComponentClass<TDateField>();
        registerComponentClass<TTimeField>();
        registerComponentClass<TMemoField>();
        registerComponentClass<TDataSetField>();
    });
}

} // namespace plat
