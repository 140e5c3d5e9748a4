// StripInfoTips and PruneEmptySubkeys on the in-memory store at two sizes, alone and through the
// layer of a keep list of ten entries (the "Kept" runs: its cost over the plain ones). The per_key
// counter is the time per key; it should stay flat from 10,000 to 100,000 keys (no quadratic step
// in enumeration or deletion).

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <string>

#include "core/registry/cleanup.h"
#include "core/registry/keep_list.h"
#include "core/registry/keeping_store.h"
#include "core/registry/memory_store.h"
#include "core/registry/winutil.h"

namespace tidra {
namespace {

std::string ClassId(int i) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-0000-0000-C000-%012d}", static_cast<unsigned>(i) * 7919u,
                i);
  return text;
}

void SetString(RegistryStore& store, KeyHandle key, std::string_view name, std::string data) {
  data.push_back('\0');
  store.SetValue(key, name, reg::kRegSz, data);
}

// n class entries under HKEY_CLASSES_ROOT\CLSID, each with an InfoTip, a name and a server key.
void BuildClasses(MemoryStore& store, int n) {
  KeyHandle clsid = 0;
  store.CreateKey(RootKeyValue(RegKey::HKEY_CLASSES_ROOT), "CLSID", reg::kKeyAllAccess, &clsid);
  for (int i = 0; i < n; ++i) {
    KeyHandle entry = 0;
    store.CreateKey(clsid, ClassId(i), reg::kKeyAllAccess, &entry);
    SetString(store, entry, "", "Some Class");
    SetString(store, entry, "InfoTip", "Shows a tip");
    KeyHandle server = 0;
    store.CreateKey(entry, "InprocServer32", reg::kKeyAllAccess, &server);
    store.CloseKey(server);
    store.CloseKey(entry);
  }
  store.CloseKey(clsid);
}

// n empty children under HKEY_CURRENT_USER\Software, and every tenth child holding a value.
void BuildSoftware(MemoryStore& store, int n) {
  KeyHandle software = 0;
  store.CreateKey(RootKeyValue(RegKey::HKEY_CURRENT_USER), "Software", reg::kKeyAllAccess,
                  &software);
  for (int i = 0; i < n + n / 10; ++i) {
    KeyHandle child = 0;
    store.CreateKey(software, "Vendor " + std::to_string(i), reg::kKeyAllAccess, &child);
    if (i % 11 == 10) SetString(store, child, "Installed", "1");
    store.CloseKey(child);
  }
  store.CloseKey(software);
}

template <void (*Build)(MemoryStore&, int), void (*Run)(MemoryStore&)>
void Cleanup(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<MemoryStore>();
    Build(*store, n);
    state.ResumeTiming();
    Run(*store);
    state.PauseTiming();
    store.reset();  // freeing the tree is no part of the clean-up
    // Give the freed tree back, so that each iteration starts with a heap like a new process's:
    // otherwise the next build and run allocate among a hundred thousand freed blocks, which
    // measures the allocator's bookkeeping rather than the clean-up.
    malloc_trim(0);
    state.ResumeTiming();
  }
  state.counters["per_key"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                  benchmark::Counter::kInvert);
}

void RunStripInfoTips(MemoryStore& store) { StripInfoTips(store); }
void RunPruneEmptySubkeys(MemoryStore& store) {
  PruneEmptySubkeys(store, "HKEY_CURRENT_USER\\Software");
}

// Ten entries as a user would keep them: a few classes' tips and vendors that are there, others
// that are not, one value.
KeepList TenKept() {
  std::string text;
  for (int i : {3, 500, 9000, 99999, 123456}) text += "HKEY_CLASSES_ROOT\\CLSID\\" + ClassId(i) + "\tInfoTip\n";
  for (int i : {7, 4000, 77777}) text += "HKEY_CURRENT_USER\\Software\\Vendor " + std::to_string(i) + "\n";
  text += "HKEY_CURRENT_USER\\Software\\Nobody\\App\n";
  text += "HKEY_CURRENT_USER\\Control Panel\\Cursors\\Schemes\tMine\n";
  return ParseKeepList(text, "keep.txt");
}

void RunStripInfoTipsKept(MemoryStore& store) {
  KeepingStore keeping(store, TenKept());
  StripInfoTips(keeping);
}
void RunPruneEmptySubkeysKept(MemoryStore& store) {
  KeepingStore keeping(store, TenKept());
  PruneEmptySubkeys(keeping, "HKEY_CURRENT_USER\\Software");
}

BENCHMARK(Cleanup<BuildClasses, RunStripInfoTips>)
    ->Name("StripInfoTips")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Cleanup<BuildSoftware, RunPruneEmptySubkeys>)
    ->Name("PruneEmptySubkeys")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Cleanup<BuildClasses, RunStripInfoTipsKept>)
    ->Name("StripInfoTipsKept")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Cleanup<BuildSoftware, RunPruneEmptySubkeysKept>)
    ->Name("PruneEmptySubkeysKept")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tidra

BENCHMARK_MAIN();
