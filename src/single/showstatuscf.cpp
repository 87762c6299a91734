/*
 * A modeless progress window. StartProgress sets the caption and the translated label, sizes and
 * shows the gauge, and paints at once; StepProgress advances the gauge and EndProgress closes the
 * window. Its controls are found by name after construction, and any that is missing is skipped.
 */
#include "single/showstatuscf.h"

#include "platform/widgets/extctrls.h"
#include "platform/widgets/statusbar.h"
#include "platform/widgets/stdcontrols.h"

#include <QWidget>

namespace zami {

TfrmShowStatus::TfrmShowStatus(plat::TComponent *owner)
    : TKVForm(owner)
{ }

void TfrmShowStatus::AfterConstruction()
{
    TKVForm::AfterConstruction();
    // FindComponent answers null for a missing name, so each of these pointers may be null.
    Bevel1 = qobject_cast<plat::TBevel *>(FindComponent(QStringLiteral("Bevel1")));
    Label1 = qobject_cast<plat::TLabel *>(FindComponent(QStringLiteral("Label1")));
    StatusBar = qobject_cast<plat::TStatusBar *>(FindComponent(QStringLiteral("StatusBar")));
    Gauge = qobject_cast<plat::TGauge *>(FindComponent(QStringLiteral("Gauge")));
}

void TfrmShowStatus::FormCreate(QObject *sender)
{
    TKVForm::FormCreate(sender);
    // A single border with only the system menu: no resizing, no min/max.
    if (QWidget *w = widget()) {
        w->setWindowFlags((w->windowFlags() | Qt::MSWindowsFixedSizeDialogHint)
                          & ~(Qt::WindowMinMaxButtonsHint));
        w->setFixedSize(w->size());
    }
}

void TfrmShowStatus::FormDestroy(QObject *) { }

void TfrmShowStatus::StartProgress(const QString &Text, int Min, int Max)
{
    SetCaption(Text);
    ConvertOnce();
    if (Label1) {
        Label1->SetCaption(KvConverter ? KvConverter->ConvertUIText(Text) : Text);
        if (KvConverter && KvConverter->UIConvertKind() != uckNone)
            TCodeConverter::ApplyUIFont(KvConverter->UIConvertKind(), Label1->Font());
    }
    if (Gauge) {
        // Only when both are 0 is the gauge hidden; any other pair, even 5 and 5, shows it.
        if (Min != Max || Max != 0) {
            // Widening first keeps the new range valid whatever the old one was.
            Gauge->SetMinValue(std::min(Min, Gauge->MinValue()));
            // With an old range of 0..10 and a new one of 20..50 the steps give 0..10, then 0..50,
            // then 20..50; setting the minimum first would pass through 20..10.
            Gauge->SetMaxValue(Max);
            Gauge->SetMinValue(Min);
            Gauge->SetProgress(Min);
            Gauge->SetVisible(true);
        } else {
            Gauge->SetVisible(false);
        }
    }
    Show();
    // repaint paints now instead of at the next pass of the event loop.
    if (QWidget *w = widget())
        w->repaint();
}

void TfrmShowStatus::StepProgress()
{
    if (Gauge && Gauge->Progress() < Gauge->MaxValue())
        Gauge->SetProgress(Gauge->Progress() + 1);
}

void TfrmShowStatus::EndProgress()
{
    Close();
}

} // namespace zami
