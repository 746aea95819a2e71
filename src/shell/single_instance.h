#pragma once
// One running instance per user session. The first start owns the application's identifier on
// the session bus; a later start hands its command line to that instance and ends, so there is
// one window and one writer of the page's stored session.
#include <functional>
#include <string>
#include <vector>

typedef struct _GApplication GApplication;

namespace vorn_lib::shell {

// What a later start handed over: its arguments (program name first) and its working folder.
struct HandedOver {
  std::vector<std::string> args;
  std::string working_dir;
};

class SingleInstance {
 public:
  // Claims `id` on the session bus; `on_hand_over` then runs on the main thread for every later
  // start (and, with nothing handed over, when another program activates the instance). Without a reachable session bus (or with an invalid id) this instance runs alone.
  SingleInstance(const std::string& id, std::function<void(HandedOver)> on_hand_over);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when another process holds the identifier.
  bool is_remote() const;

  // Hands args (program name first) to the holder and waits until it has taken them; answers
  // the holder's status. Only for a remote instance.
  int hand_over(std::vector<std::string> args);

  // Gives the identifier up while this process goes on (it is about to end), so that a start
  // from now on runs as the instance itself.
  void release();

 private:
  GApplication* app_ = nullptr;
  std::string id_;
  std::function<void(HandedOver)> on_hand_over_;
};

}  // namespace vorn_lib::shell
