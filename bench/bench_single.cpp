// Sorting the browse records by a column click: the single-table data
// module's SortByField on 100,000 fetched rows against sorting the same
// texts in a std::vector. bench/run prints the ratio.
#include "memoryprovider.h"
#include "platform/data/wwclientdataset.h"
#include "single/singlecd.h"

#include <QApplication>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <random>
#include <string>

// The form resources are an object of the release archive that a plain link
// leaves out unless something refers to it.
int qInitResources_forms();

namespace {

using plat::OleVariant;
using namespace zami;

// Times the single-table data module sorting 100,000 fetched rows by one column against std::sort
// of the same texts. The texts come from names(), built once and shuffled with a fixed seed. The
// first benchmark serves them from an in-memory provider behind a stand-alone remote server, opens
// the dataset and times SortByField after clearing the last sort. The second times sorting a fresh
// copy of the texts.
constexpr int Rows = 100'000;

// A window that allows title sorting and browses.
class Owner : public plat::TComponent, public TBaseDataOwner, public TSingleDataOwner
{
public:
    // Fixed answers of a window with no grid, no colors and no dialogs: title sorting is on, texts
    // pass through unchanged and any message dialog answers mrOk.
    int OwnerEditState() const override { return 0; }
    bool CheckRequiredFields(plat::TDataSet *) override { return true; }
    void RecordChanged(plat::TDataSet *) override { }
    bool OwnerTitleSortEnabled() const override { return true; }
    bool OwnerColorManaged() const override { return false; }
    QString OwnerParamText() const override { return {}; }
    QString OwnerCurrentWhere() const override { return {}; }
    QString OwnerCurrentOrder() const override { return {}; }
    bool OwnerOpenColorData(const QString &, const QString &) override { return false; }
    bool OwnerOpenColorDataForKey() override { return false; }
    void OwnerRestoreControlColors() override { }
    void OwnerPaintControls() override { }
    plat::TwwDBGrid *OwnerBrowseGrid() const override { return nullptr; }
    void OwnerApplyDefaultTexts(plat::TDataSet *) override { }
    QString OwnerConvertUIText(const QString &text) const override { return text; }
    QString OwnerUICodePage() const override { return QStringLiteral("936"); }
    int OwnerMessageDlg(const QString &, plat::TMsgDlgType, const plat::TMsgDlgButtons &) override
    {
        return plat::mrOk;
    }
};

// Category names in no order: a shuffled running number after a word.
const QStringList &names()
{
    // A function-local static, built on the first call and shared by both benchmarks, so both sort
    // the identical sequence.
    static const QStringList list = [] {
        std::vector<int> numbers(Rows);
        for (int i = 0; i < Rows; ++i)
            numbers[size_t(i)] = i;
        // The fixed seed gives the same shuffle on every run, so timings compare across runs.
        std::shuffle(numbers.begin(), numbers.end(), std::mt19937(7));
        QStringList out;
        const QStringList words { QStringLiteral("客户类别"), QStringLiteral("品号"),
                                  QStringLiteral("Contract"), QStringLiteral("合同") };
        for (int i = 0; i < Rows; ++i)
            out << words[i % words.size()] + QString::number(numbers[size_t(i)]);
        return out;
    }();
    return list;
}

struct Remote : plat::IRemoteServer
{
    // Answers the one provider whatever name is asked for.
    plat::IAppServerProvider *GetProvider(const QString &) override { return provider; }
    plat::IAppServerProvider *provider = nullptr;
};

void BM_SingleSortByColumnClick(benchmark::State &state)
{
    zt::MemoryProvider provider({ plat::TFieldDef(QStringLiteral("MA001"), plat::ftString, 10),
                                  plat::TFieldDef(QStringLiteral("MA002"), plat::ftString, 40) },
                                { QStringLiteral("MA001") });
    // Row i gets MA001 = i padded to six digits (42 gives "000042") and MA002 = names()[i].
    for (int i = 0; i < Rows; ++i)
        provider.Rows << QList<OleVariant> { QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')),
                                             names()[i] };
    Remote remote;
    remote.provider = &provider;
    Owner owner;
    auto *dm = plat::Create<TdmSingle>(&owner);
    // Fields are created from the provider's definitions and attached to cdsMain before Open.
    for (const plat::TFieldDef &def : provider.Fields) {
        plat::TField *field = plat::TField::create(def.DataType, dm);
        field->SetFieldName(def.Name);
        field->SetSize(def.Size);
        field->SetDataSet(dm->cdsMain);
    }
    dm->cdsMain->SetRemoteServer(&remote);
    dm->cdsMain->SetProviderName(QStringLiteral("pvdMain"));
    // -1 asks for all rows at once; the check below turns a partial fetch into a skipped benchmark
    // instead of a time.
    dm->cdsMain->SetPacketRecords(-1);
    dm->cdsMain->Open();
    if (dm->cdsMain->RecordCount() != Rows)
        state.SkipWithError("not every row was fetched");
    for (auto _ : state) {
        // Clearing the sort with the timer paused makes each timed call start from no sort order.
        state.PauseTiming();
        dm->SortField = nullptr;
        dm->cdsMain->SetIndexFieldNames(QString());
        state.ResumeTiming();
        dm->SortByField(QStringLiteral("MA002"));
    }
    // Checked once after the loop, so a click that left no MA002 index is reported as an error.
    if (dm->cdsMain->IndexFieldNames() != QLatin1String("MA002"))
        state.SkipWithError("the click did not sort");
}

void BM_VectorSortTexts(benchmark::State &state)
{
    std::vector<std::string> base;
    for (const QString &name : names())
        base.push_back(name.toStdString());
    for (auto _ : state) {
        state.PauseTiming();
        // Copied with the timer paused; sorting base in place would leave later iterations sorting
        // sorted data.
        std::vector<std::string> v = base;
        state.ResumeTiming();
        std::sort(v.begin(), v.end());
        // Keeps the compiler from dropping the sort as unused work.
        benchmark::DoNotOptimize(v.data());
    }
}

} // namespace

// Both run exactly five timed iterations, reported in milliseconds.
BENCHMARK(BM_SingleSortByColumnClick)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_VectorSortTexts)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    // Set before QApplication is constructed, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInitResources_forms();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
