/*
 * One background thread accepts loopback connections one at a time, reads each request head
 * without looking at its content, and writes back the next raw answer. Load may run on another
 * thread meanwhile, so the list and its position sit behind mutex_, while the request count and
 * the stop flag are atomics. SharedServer has to run before a client reads its proxy settings,
 * since it puts them in the environment.
 */
#include "replay_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

ReplayServer::ReplayServer() {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int yes = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port in addr is still 0, so the kernel picks a free one and getsockname reads it back.
  if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener_, 64) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("replay server: cannot listen on 127.0.0.1");
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

ReplayServer::~ReplayServer() {
  stop_ = true;
  shutdown(listener_, SHUT_RDWR);
  // Joined before the close, so the thread cannot poll a descriptor number that has been reused.
  thread_.join();
  close(listener_);
}

void ReplayServer::Load(std::vector<std::string> answers) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_ = std::move(answers);
  next_ = 0;
  requests_ = 0;
}

std::string ReplayServer::Next() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (next_ < answers_.size()) return answers_[next_++];
  return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

void ReplayServer::Serve() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // The request head, read until its blank line (a client that sends less is answered after 2 s).
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      pollfd c{client, POLLIN, 0};
      if (poll(&c, 1, 2000) <= 0) break;
      const ssize_t n = recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      head.append(buffer, static_cast<std::size_t>(n));
    }
    ++requests_;
    const std::string answer = Next();
    std::size_t sent = 0;
    while (sent < answer.size()) {
      // A send may take only part of the answer, hence the loop; MSG_NOSIGNAL turns a client that
      // hung up into an error instead of a fatal SIGPIPE.
      const ssize_t n = send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    shutdown(client, SHUT_RDWR);
    close(client);
  }
}

// Gives one more answer than there are separators: "a\n%%%%\nb" becomes "a" and "b", and empty
// input becomes one empty answer, which closes the connection with nothing sent.
std::vector<std::string> SplitAnswers(const char* data, std::size_t size) {
  static const std::string kSeparator = "\n%%%%\n";
  const std::string input(data, size);
  std::vector<std::string> answers;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = input.find(kSeparator, from);
    answers.push_back(input.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    from = at + kSeparator.size();
  }
  return answers;
}

ReplayServer& SharedServer() {
  static ReplayServer* server = [] {
    auto* s = new ReplayServer;
    const std::string proxy = "http://127.0.0.1:" + std::to_string(s->Port());
    setenv("http_proxy", proxy.c_str(), 1);
    setenv("https_proxy", proxy.c_str(), 1);
    // A host listed in these would bypass the proxy and reach the real network.
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    return s;
  }();
  return *server;
}
