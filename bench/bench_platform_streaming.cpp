// Component stream: save and load of a component with 50 stored properties. Target: one save + load under
// 1 ms (BM_SaveAndLoadFiftyProperties, reported in microseconds).
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "platform/classes.h"
#include "platform/streaming.h"

using namespace plat;

namespace {

// Backs the five Kind properties; KindInfo lists its names in the same order as these enumerators.
enum class TKind : std::uint8_t { kdNone, kdTable, kdView, kdProcedure };

// The function-local static is built on the first call, so every Kind property of every TWide
// refers to this one TEnumInfo.
const TEnumInfo& KindInfo() {
    static const TEnumInfo info{"TKind", {"kdNone", "kdTable", "kdView", "kdProcedure"}};
    return info;
}

// 20 integers, 10 strings, 10 floats, 5 Booleans and 5 enums, none at its default.
class TWide : public TComponent {
public:
    using TComponent::TComponent;

    // The value-initialised arrays start at zero, false and kdNone, so a fresh target holds none
    // of the values Fill sets.
    std::array<Integer, 20> Ints{};
    std::array<std::string, 10> Strs;
    std::array<double, 10> Floats{};
    std::array<bool, 5> Bools{};
    std::array<TKind, 5> Kinds{};

    void Fill() {
        // The +1 keeps Int0 from being 0: i = 0 gives 1, and i = 19 gives 19001, the value the
        // benchmark reads back from target.Ints[19].
        for (std::size_t i = 0; i < Ints.size(); ++i) Ints[i] = static_cast<Integer>(i * 1000 + 1);
        for (std::size_t i = 0; i < Strs.size(); ++i) Strs[i] = "value of string property " + std::to_string(i);
        for (std::size_t i = 0; i < Floats.size(); ++i) Floats[i] = 0.5 + static_cast<double>(i);
        Bools.fill(true);
        Kinds.fill(TKind::kdView);
    }

    const TPropList& PublishedProperties() const override {
        // The list is built on the first call and shared by all TWide objects for the rest of the
        // process.
        static const TPropList props = build();
        return props;
    }

private:
    TPropList build() const {
        // The list starts from TComponent's published properties, then takes the fifty in the
        // order added: 20 integers, 10 strings, 10 floats, 5 Booleans and 5 enums.
        TPropList p = TPropList::Inherit(TComponent::PublishedProperties());
        for (std::size_t i = 0; i < 20; ++i)
            p.Int<TWide>(
                "Int" + std::to_string(i), [i](const TWide& o) { return o.Ints[i]; },
                [i](TWide& o, Integer v) { o.Ints[i] = v; }, 0);
        for (std::size_t i = 0; i < 10; ++i)
            p.Str<TWide>(
                "Str" + std::to_string(i), [i](const TWide& o) { return o.Strs[i]; },
                [i](TWide& o, std::string v) { o.Strs[i] = std::move(v); });
        for (std::size_t i = 0; i < 10; ++i)
            p.Float<TWide>(
                "Float" + std::to_string(i), [i](const TWide& o) { return o.Floats[i]; },
                [i](TWide& o, double v) { o.Floats[i] = v; });
        for (std::size_t i = 0; i < 5; ++i)
            p.Bool<TWide>(
                "Bool" + std::to_string(i), [i](const TWide& o) { return o.Bools[i]; },
                [i](TWide& o, bool v) { o.Bools[i] = v; }, false);
        for (std::size_t i = 0; i < 5; ++i)
            p.Enum<TWide>(
                "Kind" + std::to_string(i), KindInfo(), [i](const TWide& o) { return o.Kinds[i]; },
                [i](TWide& o, TKind v) { o.Kinds[i] = v; }, 0);
        return p;
    }
};

void BM_SaveAndLoadFiftyProperties(benchmark::State& state) {
    TWide source(nullptr);
    source.SetName("Wide1");
    source.Fill();
    TWide target(nullptr);
    TMemoryStream stream;
    for (auto _ : state) {
        // The stream is reused: Clear empties it before each save, and SetPosition(0) rewinds it
        // so the load reads what was just written instead of starting at its end.
        stream.Clear();
        WriteComponentToStream(&source, stream);
        stream.SetPosition(0);
        ReadComponentFromStream(&target, stream);
        benchmark::DoNotOptimize(target.Ints[19]);
    }
    // This runs after timing ends and checks only the last string property as a sample of the
    // round trip.
    if (target.Strs[9] != source.Strs[9]) state.SkipWithError("load did not reproduce the saved values");
    // Records the size of one saved component.
    state.counters["bytes"] = static_cast<double>(stream.Size());
}
BENCHMARK(BM_SaveAndLoadFiftyProperties)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
