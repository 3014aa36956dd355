#pragma once
// A loopback HTTP server that answers each connection with the next of a list of raw answers (status line,
// headers and body exactly as given), then closes it. Once the list is used up it answers 404. It also
// serves as the proxy for every address, so whatever host a page names, the request comes here.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ReplayServer {
 public:
  ReplayServer();
  ~ReplayServer();

  int Port() const { return port_; }
  // Replaces the answers and starts counting requests again.
  void Load(std::vector<std::string> answers);
  int Requests() const { return requests_.load(); }

 private:
  void Serve();
  std::string Next();

  int listener_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::vector<std::string> answers_;
  std::size_t next_ = 0;
  std::atomic<int> requests_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Splits a fuzz input into answers at each "\n%%%%\n".
std::vector<std::string> SplitAnswers(const char* data, std::size_t size);

// The one server of the process, made on first use; http_proxy and https_proxy point at it.
ReplayServer& SharedServer();
