#pragma once

#include "root/kvform.h"

namespace plat {
class TBevel;
class TGauge;
class TLabel;
class TStatusBar;
} // namespace plat

namespace zami {

//! The progress window of long client-side work (the exports): a text and
//! a gauge, shown without blocking.
class TfrmShowStatus : public TKVForm
{
    Q_OBJECT

public:
    explicit TfrmShowStatus(plat::TComponent *owner = nullptr);
    void AfterConstruction() override;

    plat::TBevel *Bevel1 = nullptr;
    plat::TLabel *Label1 = nullptr;
    plat::TStatusBar *StatusBar = nullptr;
    plat::TGauge *Gauge = nullptr;

    //! Shows Text (converted for the interface) and, unless Min and Max are
    //! both 0, the gauge from Min to Max at Min.
    void StartProgress(const QString &Text, int Min, int Max);
    //! One step forward while below the maximum.
    void StepProgress();
    void EndProgress();

    Q_INVOKABLE void FormCreate(QObject *sender);
    Q_INVOKABLE void FormDestroy(QObject *sender);
};

} // namespace zami
