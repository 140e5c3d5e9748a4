// The Wine prefix store at work: load a prefix, run the ten clean-ups, against the I/O floor, the
// same bytes read and written with no parsing; and a generated registry at 100,000 and 1,000,000
// keys for time per key and peak memory against file size. Two ways: each clean-up commits its
// changes as the window's do (TenCleanups), or the run saves once at the end as tidra-cli's does
// (OneSave).
//
//   wine_store_bench                      all benchmarks
//   wine_store_bench --peak DIR           (internal) one load, clean and save; prints peak RSS
//   wine_store_bench --peak-once DIR      (internal) the same, saving once
//   wine_store_bench --generate N DIR     writes a generated prefix of about N keys to DIR, to
//                                         profile with other tools (heaptrack, perf) through --peak

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "backends/wine/wine_prefix_store.h"
#include "core/registry/forwarding_store.h"
#include "testing/scratch_folder.h"
#include "testing/wine_ten_cleanups.h"

namespace tidra::wine {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Fixture(const char* name) {
  return std::string(TIDRA_TESTDATA_DIR) + "/wine-8.0-win64/" + name;
}

// A scratch folder for this process, removed when it exits.
const std::string& Scratch() {
  struct Dir {
    Dir() { fs::create_directories(folder / "tmp"); }
    const tidra::testing::ScratchFolder folder{"tidra-wine-bench"};
    const std::string path = folder.Path().string();
  };
  static const Dir dir;
  return dir.path;
}

// Counts what the store writes, to give the floor the same work.
class CountingOps : public posix::FileOps {
 public:
  ssize_t Write(int fd, const char* data, std::size_t size) override {
    const ssize_t n = posix::FileOps::Write(fd, data, size);
    if (n > 0) current += static_cast<std::size_t>(n);
    return n;
  }
  int Rename(const std::string& from, const std::string& to) override {
    sizes.push_back(current);
    current = 0;
    return posix::FileOps::Rename(from, to);
  }
  std::size_t current = 0;
  std::vector<std::size_t> sizes;  // one per file written
};

void CopyPrefix(const std::string& from, const std::string& to) {
  fs::create_directories(to);
  for (const char* f : {"system.reg", "user.reg", "userdef.reg"}) {
    fs::copy_file(from + "/" + f, to + "/" + f, fs::copy_options::overwrite_existing);
  }
}

std::string FixturePrefix() {
  const std::string dir = Scratch() + "/fixture";
  if (!fs::exists(dir)) {
    fs::create_directories(dir);
    for (const char* f : {"system.reg", "user.reg", "userdef.reg"}) {
      fs::copy_file(Fixture(f), dir + "/" + f);
    }
  }
  return dir;
}

// ---- A generated registry ----

void Section(std::string& out, const std::string& path) {
  out += "\n[";
  out += path;
  out += "] 1797225964\n#time=1dd8b8b9d1abbbe\n";
}

// About n keys in Wine's order: class entries with an InfoTip (40%), vendors' products with
// three values (40%), empty keys under Software (10%), time zones (5%, reached through the
// Time Zones link) and telephony countries (5%).
void GenerateSystemReg(const std::string& path, long n) {
  std::ofstream file(path, std::ios::binary);
  std::string out = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n";
  auto flush = [&] {
    if (out.size() > (1 << 20)) {
      file << out;
      out.clear();
    }
  };
  char buf[256];
  const long classes = n * 4 / 10, products = n * 4 / 10, empties = n / 10, zones = n / 20,
             countries = std::max<long>(n / 20, 100);
  for (long i = 0; i < classes; ++i) {
    std::snprintf(buf, sizeof buf, "Software\\\\Classes\\\\CLSID\\\\{%08lX-0000-0000-C000-000000000046}", i);
    Section(out, buf);
    out += "@=\"Class " + std::to_string(i) + "\"\n\"InfoTip\"=\"Shows a tip for class " +
           std::to_string(i) + "\"\n\"ThreadingModel\"=\"Both\"\n";
    flush();
  }
  for (long i = 0; i < empties; ++i) {
    std::snprintf(buf, sizeof buf, "Software\\\\Empty%07ld", i);
    Section(out, buf);
    flush();
  }
  std::vector<std::string> names;
  for (long i = 1; i <= countries; ++i) names.push_back(std::to_string(i));
  std::sort(names.begin(), names.end());
  for (const std::string& c : names) {
    Section(out, "Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Telephony\\\\Country List\\\\" + c);
    out += "\"CountryCode\"=dword:" + std::string(8 - std::min<std::size_t>(8, c.size()), '0') + c +
           "\n\"Name\"=\"Country " + c + "\"\n\"SameAreaRule\"=\"G\"\n";
    flush();
  }
  Section(out, "Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Time Zones");
  out += "#link\n\"SymbolicLinkValue\"=hex(6):";
  const std::u16string target =
      u"\\REGISTRY\\Machine\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones";
  std::string hex;
  for (char16_t c : target) {
    std::snprintf(buf, sizeof buf, "%02x,00,", static_cast<unsigned>(c));
    hex += buf;
  }
  hex.pop_back();
  out += hex + "\n";  // long lines are fine for the reader
  for (long i = 0; i < zones; ++i) {
    std::snprintf(buf, sizeof buf,
                  "Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\Time Zones\\\\Zone %06ld", i);
    Section(out, buf);
    out += "\"Display\"=\"(UTC+09:00) Zone " + std::to_string(i) +
           "\"\n\"Std\"=\"Standard Time\"\n\"TZI\"=hex:1c,fd,ff,ff,00,00,00,00,c4,ff,ff,ff,00,00,"
           "0a,00,00,00,05,00,03,00,00,00,00,00,00,00,03,00,00,00,05,00,02,00,00,00,00,00,00,00\n";
    flush();
  }
  // Vendor by vendor, to keep Wine's order.
  for (long v = 0; v < 100; ++v) {
    for (long i = v; i < products; i += 100) {
      std::snprintf(buf, sizeof buf, "Software\\\\Vendor%02ld\\\\Product%07ld", v, i);
      Section(out, buf);
      out += "\"InstallPath\"=\"C:\\\\Program Files\\\\Vendor" + std::to_string(v) + "\\\\Product" +
             std::to_string(i) + "\"\n\"Version\"=dword:00010002\n\"Language\"=\"ja-JP\"\n";
      flush();
    }
  }
  file << out;
}

void GeneratePrefix(const std::string& dir, long n) {
  fs::create_directories(dir);
  GenerateSystemReg(dir + "/system.reg", n);
  fs::copy_file(Fixture("user.reg"), dir + "/user.reg", fs::copy_options::overwrite_existing);
  fs::copy_file(Fixture("userdef.reg"), dir + "/userdef.reg", fs::copy_options::overwrite_existing);
}

std::string GeneratedPrefix(long n) {
  const std::string dir = Scratch() + "/generated-" + std::to_string(n);
  if (!fs::exists(dir + "/system.reg")) GeneratePrefix(dir, n);
  return dir;
}

std::uintmax_t PrefixBytes(const std::string& dir) {
  std::uintmax_t total = 0;
  for (const char* f : {"system.reg", "user.reg", "userdef.reg"}) total += fs::file_size(dir + "/" + f);
  return total;
}

// ---- The work and its floor ----

// Passes everything through but the clean-ups' commits: the run saves once, at its end.
class OneSave : public ForwardingStore {
 public:
  using ForwardingStore::ForwardingStore;
  void Commit() override {}
};

enum class Saves { kEachCleanup, kOnce };

std::vector<std::size_t> LoadCleanSave(const std::string& dir, Saves saves) {
  CountingOps ops;
  PrefixStoreOptions options;
  options.ops = &ops;
  options.server_tmp_root = Scratch() + "/tmp";
  auto store = WinePrefixStore::Open(dir, options);
  if (saves == Saves::kEachCleanup) {
    testing::RunTenCleanups(*store);
  } else {
    OneSave once(*store);
    testing::RunTenCleanups(once);
    store->Commit();
  }
  return ops.sizes;
}

// The same bytes read, and the same number of bytes written to as many files, each replaced
// the same way (temporary file, flush, rename), with no parsing and no tree.
void IoFloor(const std::string& dir, const std::vector<std::size_t>& sizes) {
  std::string data[3];
  int i = 0;
  for (const char* f : {"system.reg", "user.reg", "userdef.reg"}) {
    std::ifstream in(dir + "/" + f, std::ios::binary);
    data[i].assign(std::istreambuf_iterator<char>(in), {});
    ++i;
  }
  benchmark::DoNotOptimize(data);
  for (std::size_t size : sizes) {
    const std::string tmp = dir + "/.floor.tmp";
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::size_t left = size;
    while (left > 0) {
      const std::size_t n = std::min(left, data[0].size());
      if (write(fd, data[0].data(), n) < 0) break;
      left -= n;
    }
    fsync(fd);
    close(fd);
    rename(tmp.c_str(), (dir + "/floor.out").c_str());
  }
}

void Measure(benchmark::State& state, const std::string& source, long keys, Saves saves) {
  const std::string work = Scratch() + "/work";
  double store_s = 0, floor_s = 0;
  std::size_t written = 0, files = 0;
  for (auto _ : state) {
    CopyPrefix(source, work);
    const auto t0 = Clock::now();
    const std::vector<std::size_t> sizes = LoadCleanSave(work, saves);
    const auto t1 = Clock::now();
    CopyPrefix(source, work);
    const auto t2 = Clock::now();
    IoFloor(work, sizes);
    const auto t3 = Clock::now();
    const double s = std::chrono::duration<double>(t1 - t0).count();
    store_s += s;
    floor_s += std::chrono::duration<double>(t3 - t2).count();
    state.SetIterationTime(s);
    written = 0;
    for (std::size_t n : sizes) written += n;
    files = sizes.size();
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["floor_ms"] = floor_s / iterations * 1000;
  state.counters["x_floor"] = store_s / floor_s;
  state.counters["file_MB"] = static_cast<double>(PrefixBytes(source)) / 1e6;
  state.counters["written_MB"] = static_cast<double>(written) / 1e6;
  state.counters["files_written"] = static_cast<double>(files);
  if (keys > 0) state.counters["ns_per_key"] = store_s / iterations / static_cast<double>(keys) * 1e9;
}

void FixtureBench(benchmark::State& state) {
  Measure(state, FixturePrefix(), 0, static_cast<Saves>(state.range(0)));
}
BENCHMARK(FixtureBench)
    ->Name("WinePrefix/Fixture/TenCleanups")
    ->Arg(static_cast<long>(Saves::kEachCleanup))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);
BENCHMARK(FixtureBench)
    ->Name("WinePrefix/Fixture/OneSave")
    ->Arg(static_cast<long>(Saves::kOnce))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);

void Generated(benchmark::State& state) {
  const long n = state.range(0);
  Measure(state, GeneratedPrefix(n), n, static_cast<Saves>(state.range(1)));
}
BENCHMARK(Generated)
    ->Name("WinePrefix/Generated/TenCleanups")
    ->Args({100000, static_cast<long>(Saves::kEachCleanup)})
    ->Args({1000000, static_cast<long>(Saves::kEachCleanup)})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Generated)
    ->Name("WinePrefix/Generated/OneSave")
    ->Args({100000, static_cast<long>(Saves::kOnce)})
    ->Args({1000000, static_cast<long>(Saves::kOnce)})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// One key with n values in reverse order, the worst case for inserting them one by one: loading
// it should cost the same time per value at any n.
void ValuesOfOneKey(benchmark::State& state) {
  const long n = state.range(0);
  const std::string dir = Scratch() + "/values-" + std::to_string(n);
  if (!fs::exists(dir + "/system.reg")) {
    CopyPrefix(FixturePrefix(), dir);
    std::ofstream file(dir + "/system.reg", std::ios::binary | std::ios::trunc);
    file << "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n"
         << "\n[Software\\\\Values] 1797225964\n#time=1dd8b8b9d1abbbe\n";
    char line[64];
    for (long i = n; i > 0; --i) {
      std::snprintf(line, sizeof line, "\"Value%07ld\"=dword:%08lx\n", i, i);
      file << line;
    }
  }
  PrefixStoreOptions options;
  options.server_tmp_root = Scratch() + "/tmp";
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(WinePrefixStore::Open(dir, options));
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  state.counters["ns_per_value"] = seconds / static_cast<double>(state.iterations()) / static_cast<double>(n) * 1e9;
}
BENCHMARK(ValuesOfOneKey)
    ->Name("WinePrefix/ValuesOfOneKey/Reversed")
    ->Arg(20000)
    ->Arg(160000)
    ->Unit(benchmark::kMillisecond);

// The high-water mark of this process's resident memory, in kB (it restarts with exec, unlike
// getrusage's ru_maxrss, which keeps the parent's from before the exec).
long PeakResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Peak memory of a fresh process that loads, cleans and saves the prefix, against its size.
long PeakOfChild(const std::string& dir, Saves saves) {
  char self[4096];
  const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  self[len > 0 ? len : 0] = 0;
  const char* flag = saves == Saves::kOnce ? " --peak-once '" : " --peak '";
  FILE* p = popen((std::string(self) + flag + dir + "'").c_str(), "r");
  long kb = -1;
  if (p != nullptr) {
    if (std::fscanf(p, "%ld", &kb) != 1) kb = -1;
    pclose(p);
  }
  return kb;
}

void PeakMemory(benchmark::State& state) {
  const long n = state.range(0);
  const std::string source = GeneratedPrefix(n);
  const std::string work = Scratch() + "/peak";
  long peak_kb = 0, idle_kb = 0;
  for (auto _ : state) {
    CopyPrefix(source, work);
    idle_kb = PeakOfChild("", Saves::kOnce);
    peak_kb = PeakOfChild(work, static_cast<Saves>(state.range(1)));
  }
  const double file_mb = static_cast<double>(PrefixBytes(source)) / 1e6;
  state.counters["file_MB"] = file_mb;
  state.counters["peak_MB"] = peak_kb * 1024.0 / 1e6;
  state.counters["idle_MB"] = idle_kb * 1024.0 / 1e6;
  state.counters["x_file"] = peak_kb * 1024.0 / 1e6 / file_mb;
}
BENCHMARK(PeakMemory)
    ->Name("WinePrefix/Generated/PeakMemory")
    ->Args({100000, static_cast<long>(Saves::kEachCleanup)})
    ->Args({1000000, static_cast<long>(Saves::kEachCleanup)})
    ->Args({1000000, static_cast<long>(Saves::kOnce)})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tidra::wine

int main(int argc, char** argv) {
  const bool once = argc == 3 && std::strcmp(argv[1], "--peak-once") == 0;
  if (once || (argc == 3 && std::strcmp(argv[1], "--peak") == 0)) {
    using tidra::wine::Saves;
    if (argv[2][0] != 0) tidra::wine::LoadCleanSave(argv[2], once ? Saves::kOnce : Saves::kEachCleanup);
    std::printf("%ld\n", tidra::wine::PeakResidentKb());
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "--generate") == 0) {
    tidra::wine::GeneratePrefix(argv[3], std::atol(argv[2]));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
