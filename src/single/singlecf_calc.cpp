/*
 * Runs the broker's calculator on the value under a control and writes a non-empty answer back.
 * The control is the one passed in or else the active one, and it is recognised as a grid,
 * data-aware edit, combo box or plain edit. A plain edit gets the answer as text. A field gets it
 * through SetFieldText, after its dataset is put into edit state. Any std::exception along the way
 * is swallowed.
 */
#include "kernel/datasetutils.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/widgets/dbctrls.h"
#include "platform/widgets/stdcontrols.h"
#include "platform/widgets/wwdbcombo.h"
#include "platform/widgets/wwdbgrid.h"
#include "single/singlecf.h"

namespace zami {

// The calculator belongs to release 9 only; release 7 links without it.
void TfrmSingle::RunCalculator(plat::TWinControl *Control)
{
    if (!Brokers)
        return;
    plat::TWinControl *control = Control ? Control : ActiveControl();
    plat::TField *field = nullptr;
    auto *grid = qobject_cast<plat::TDBGrid *>(control);
    auto *dataEdit = qobject_cast<plat::TDBEdit *>(control);
    auto *gridEdit = qobject_cast<plat::TwwDBCustomComboBox *>(control);
    auto *plainEdit = qobject_cast<plat::TEdit *>(control);
    if (grid)
        field = grid->SelectedField();
    else if (dataEdit)
        field = dataEdit->Field();
    else if (gridEdit)
        field = gridEdit->Field();
    const bool known = grid || dataEdit || gridEdit || plainEdit;
    QString text;
    if (known)
        text = field ? field->DisplayText() : (plainEdit ? plainEdit->Text() : QString());
    try {
        QString result;
        Brokers->GetCalcValue(text, result);
        // An unrecognised control, an empty answer or a combo box ends here, so the calculator
        // runs but nothing is written back.
        if (!known || result.isEmpty() || gridEdit)
            return;
        if (plainEdit && !dataEdit) {
            if (!plainEdit->ReadOnly())
                plainEdit->SetText(result);
            return;
        }
        if (!field || field->ReadOnly() || (dataEdit && dataEdit->ReadOnly())
            || (grid && grid->ReadOnly()))
            return;
        plat::TDataSet *dataSet = field->DataSet();
        if (!dataSet || !dataSet->Active())
            return;
        // A percentage shows its value times 100 while it is edited.
        const QString editText = field->Text();
        // For example, an answer of 0.125 becomes 12.5.
        if (editText.endsWith(QLatin1Char('%')) && field->DisplayText() != editText)
            result = QString::number(result.toDouble() * 100, 'g', 15);
        if (dataSet->State() != plat::dsEdit && dataSet->State() != plat::dsInsert)
            dataSet->Edit();
        SetFieldText(field, result, true);
    } catch (const std::exception &) {
        // A calculator that fails leaves the value as it was.
    }
}

} // namespace zami
