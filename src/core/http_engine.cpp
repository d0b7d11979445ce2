#include "core/http_engine.hpp"

#include <array>
#include <vector>

namespace quarn::detail {

namespace {

// Easy handles are cleaned up on the caller's thread, which touches the share handle too.
struct ShareLocks {
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
};

void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<ShareLocks*>(user)->locks[data].lock();
}

void unlock_share(CURL*, curl_lock_data data, void* user) { static_cast<ShareLocks*>(user)->locks[data].unlock(); }

ShareLocks& share_locks() {
  static ShareLocks* locks = new ShareLocks;  // outlives every share handle
  return *locks;
}

}  // namespace

CurlEngine::CurlEngine(std::size_t max_active) : max_active_(max_active == 0 ? 1 : max_active) {
  multi_ = curl_multi_init();
  curl_multi_setopt(multi_, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_MULTIPLEX));
  // Keep enough idle connections cached that a batch of parallel downloads reuses all of them.
  curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, static_cast<long>(max_active_ * 2));

  share_ = curl_share_init();
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, lock_share);
  curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, unlock_share);
  curl_share_setopt(share_, CURLSHOPT_USERDATA, &share_locks());

  thread_ = std::thread([this] { run(); });
  thread_id_ = thread_.get_id();
}

CurlEngine::~CurlEngine() {
  {
    std::lock_guard lk(mutex_);
    stopping_ = true;
  }
  curl_multi_wakeup(multi_);
  thread_.join();
  curl_multi_cleanup(multi_);
  curl_share_cleanup(share_);
}

void CurlEngine::start(CURL* easy, Done done, const std::atomic<bool>* cancelled) {
  if (std::this_thread::get_id() == thread_id_) {
    if (shutting_down_) return done(CURLE_ABORTED_BY_CALLBACK);
    waiting_.push_back({easy, std::move(done), cancelled});
    return;
  }
  {
    std::lock_guard lk(mutex_);
    if (!stopping_) {
      incoming_.push_back({easy, std::move(done), cancelled});
      curl_multi_wakeup(multi_);
      return;
    }
  }
  done(CURLE_ABORTED_BY_CALLBACK);
}

void CurlEngine::cancel_flagged() {
  flagged_.store(true);
  curl_multi_wakeup(multi_);
}

void CurlEngine::admit() {
  while (!waiting_.empty() && active_.size() < max_active_) {
    auto next = std::move(waiting_.front());
    waiting_.pop_front();
    if (next.cancelled && next.cancelled->load()) {
      next.done(CURLE_ABORTED_BY_CALLBACK);
      continue;
    }
    CURLMcode mc = curl_multi_add_handle(multi_, next.easy);
    if (mc != CURLM_OK) {
      next.done(CURLE_FAILED_INIT);
      continue;
    }
    active_.emplace(next.easy, Active{std::move(next.done), next.cancelled});
  }
}

void CurlEngine::end_flagged() {
  // Taken out first: a completion callback may start transfers, which changes the queues.
  std::vector<Done> ended;
  for (auto it = active_.begin(); it != active_.end();) {
    if (it->second.cancelled && it->second.cancelled->load()) {
      curl_multi_remove_handle(multi_, it->first);
      ended.push_back(std::move(it->second.done));
      it = active_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    if (it->cancelled && it->cancelled->load()) {
      ended.push_back(std::move(it->done));
      it = waiting_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& done : ended) done(CURLE_ABORTED_BY_CALLBACK);
}

void CurlEngine::run() {
  while (true) {
    {
      std::lock_guard lk(mutex_);
      if (stopping_) break;
      while (!incoming_.empty()) {
        waiting_.push_back(std::move(incoming_.front()));
        incoming_.pop_front();
      }
    }
    // After the hand-over above: a flag set before its transfer arrived is seen by admit().
    if (flagged_.exchange(false)) end_flagged();
    admit();

    int running = 0;
    curl_multi_perform(multi_, &running);

    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      CURL* easy = msg->easy_handle;
      CURLcode rc = msg->data.result;
      curl_multi_remove_handle(multi_, easy);
      auto it = active_.find(easy);
      if (it == active_.end()) continue;
      auto done = std::move(it->second.done);
      active_.erase(it);
      done(rc);
    }
    admit();

    // Wakes early on socket activity, curl's own timers or a new transfer from start().
    curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
  }

  // Shutting down: every transfer still known gets its answer so no caller waits forever.
  shutting_down_ = true;
  for (auto& [easy, active] : active_) {
    curl_multi_remove_handle(multi_, easy);
    active.done(CURLE_ABORTED_BY_CALLBACK);
  }
  active_.clear();
  std::deque<Pending> rest;
  {
    std::lock_guard lk(mutex_);
    rest.swap(incoming_);
  }
  for (auto& p : waiting_) p.done(CURLE_ABORTED_BY_CALLBACK);
  for (auto& p : rest) p.done(CURLE_ABORTED_BY_CALLBACK);
  waiting_.clear();
}

}  // namespace quarn::detail
