// The fuzzing program: libFuzzer drives the target named by VELQUIST_FUZZ_TARGET, with inputs up to the
// target's max_len unless -max_len is given. With VELQUIST_FUZZ_LIST set it prints the table ("name<TAB>seed
// globs<TAB>max_len" a line) and ends; scripts/fuzz reads it from there.
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "util/resources.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

const velquist::fuzz::Target* g_fuzz_target = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  using namespace velquist::fuzz;
  if (std::getenv("VELQUIST_FUZZ_LIST")) {
    for (const Target& t : targets()) std::printf("%s\t%s\t%zu\n", t.name, t.seeds, t.max_len);
    std::exit(0);
  }
  const char* name = std::getenv("VELQUIST_FUZZ_TARGET");
  g_fuzz_target = name ? find_target(name) : nullptr;
  if (!g_fuzz_target) {
    std::fprintf(stderr, "velquist-fuzz: set VELQUIST_FUZZ_TARGET to one of:");
    for (const Target& t : targets()) std::fprintf(stderr, " %s", t.name);
    std::fprintf(stderr, "\n");
    std::exit(2);
  }
  // libFuzzer reads its flags once this returns: the target's own limit goes in as -max_len unless given.
  bool max_len_given = false;
  for (int i = 1; i < *argc; ++i) max_len_given |= std::string_view((*argv)[i]).starts_with("-max_len=");
  if (g_fuzz_target->max_len > 0 && !max_len_given) {
    static std::string flag;
    static std::vector<char*> args;
    flag = "-max_len=" + std::to_string(g_fuzz_target->max_len);
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + 1, flag.data());
    args.push_back(nullptr);
    *argv = args.data();
    *argc = static_cast<int>(args.size()) - 1;
  }
  // Targets that use the event loop (telemetry, catalogue reports) need the application object.
  static QCoreApplication app(*argc, *argv);
  set_source_dir(VELQUIST_FUZZ_SOURCE_DIR);
  velquist::set_resource_base(VELQUIST_FUZZ_SOURCE_DIR);
  log_everything_nowhere();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return g_fuzz_target->run(data, size);
}
