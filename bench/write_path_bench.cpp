// Downloads one address into N targets at once through the engine's transfer, with a chosen receive block
// and write buffer; prints the wall-clock seconds. Used by bench/measure-write-path.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/download_thread.h"
#include "engine/transfer_tuning.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: write_path_bench RECEIVE_BLOCK WRITE_BUFFER PARALLEL ADDRESS TARGET_PREFIX\n");
    return 2;
  }
  SetTransferTuning({std::strtoul(argv[1], nullptr, 10), std::strtoul(argv[2], nullptr, 10)});
  int parallel = std::atoi(argv[3]);
  std::string address = argv[4], prefix = argv[5];
  auto t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  std::vector<int> ok(parallel, 0);
  for (int i = 0; i < parallel; ++i) {
    threads.emplace_back([&, i] {
      TDownloadThread job(std::make_shared<TDownloadItem>());
      try {
        ok[i] = job.DownloadToFile(prefix + std::to_string(i) + ".flv", address) && job.LastTransferComplete();
      } catch (const JobAborted&) {
      }
    });
  }
  for (auto& t : threads) t.join();
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  for (int v : ok)
    if (!v) return 1;
  std::printf("%.4f\n", s);
  return 0;
}
