#pragma once
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// An in-process game server on the loopback that records every request: logins answer a user id
// and a token, "/user/msg" answers the held save text, "/userupdate" stores it. `override` can
// answer any request itself, for faults.
class FakeGameServer {
 public:
  struct Seen {
    std::string method;
    std::string path;
    std::string target;  // path and query as sent
    std::multimap<std::string, std::string> params;
    std::string authorization;
  };
  using Override = std::function<bool(const httplib::Request&, httplib::Response&)>;

  static constexpr const char* kToken = "5e55b0f2c3a14d7e9a8b6c4d2e1f0a9b8c7d6e5f4a3b2c1d0e9f8a7b6c5d4e3f";

  FakeGameServer() {
    server_.set_keep_alive_max_count(1);
    const auto handle = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
    server_.Post("/", handle);
    server_.Post("/third", handle);
    server_.Get("/user/msg", handle);
    server_.Post("/userupdate", handle);
    // A submitted score carries its run's replay, larger than the library reads as a form itself.
    server_.Post("/board/submit", [this](const httplib::Request& req, httplib::Response& res,
                                         const httplib::ContentReader& reader) {
      std::string body;
      reader([&body](const char* data, size_t length) {
        body.append(data, length);
        return true;
      });
      httplib::Request form = req;
      httplib::detail::parse_query_text(body, form.params);
      Handle(form, res);
    });
    server_.Get("/board", handle);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() before the loop runs would be lost, and the destructor would wait for ever.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FakeGameServer() {
    server_.stop();
    thread_.join();
  }

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void SetPerData(const std::string& text) {
    std::lock_guard lock(mutex_);
    perData_ = text;
  }
  std::string perData() {
    std::lock_guard lock(mutex_);
    return perData_;
  }
  void SetOverride(Override answer) {
    std::lock_guard lock(mutex_);
    override_ = std::move(answer);
  }
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  size_t Count(const std::string& path) {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const Seen& s : seen_) n += s.path == path;
    return n;
  }

 private:
  void Handle(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    Seen s{req.method, req.path, req.target, {req.params.begin(), req.params.end()}, req.get_header_value("Authorization")};
    seen_.push_back(s);
    if (override_ && override_(req, res)) return;
    if (req.path == "/" || req.path == "/third") {
      res.set_content(std::string(R"({"head":{"code":200},"data":{"user":{"user_id":"42"},"token":")") + kToken + "\"}}",
                      "application/json");
    } else if (req.path == "/user/msg") {
      nlohmann::json body = {{"head", {{"code", 200}}}, {"data", {{"user_id", "42"}, {"per_data", perData_}}}};
      res.set_content(body.dump(), "application/json");
    } else if (req.path.rfind("/board", 0) == 0) {
      // Boards are answered by an override only.
      res.status = 404;
      res.set_content(R"({"head":{"code":404,"msg":"no boards here"}})", "application/json");
    } else {
      perData_ = req.get_param_value("per_data");
      res.set_content(R"({"head":{"code":200},"data":{"user_id":"42"}})", "application/json");
    }
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::string perData_;
  Override override_;
  std::vector<Seen> seen_;
};
