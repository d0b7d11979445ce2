#pragma once
// The transfer engine under HttpClient: one thread drives a libcurl multi handle, so every
// request and download of the process shares one connection cache (keep-alive, HTTP/2
// multiplexing, TLS sessions). Callers configure an easy handle on their own thread and hand it
// over; the completion callback runs on the engine thread. An engine that serves requests others
// wait on must get callbacks that only post work elsewhere; an engine of its own for file
// transfers may write files there and start the next transfer from the callback.

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <curl/curl.h>

namespace quarn::detail {

struct CurlEasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

struct CurlSlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using CurlSlist = std::unique_ptr<curl_slist, CurlSlistDeleter>;

class CurlEngine {
 public:
  using Done = std::move_only_function<void(CURLcode)>;

  // `max_active` bounds the transfers inside the multi handle at once; more wait in FIFO order.
  explicit CurlEngine(std::size_t max_active);
  ~CurlEngine();
  CurlEngine(const CurlEngine&) = delete;
  CurlEngine& operator=(const CurlEngine&) = delete;

  // The handle stays owned by the caller and must stay alive until `done` has run. When the
  // engine shuts down first, `done` runs with CURLE_ABORTED_BY_CALLBACK. Called from a
  // completion callback (the engine's own thread), the transfer joins at once without a wake-up.
  // A transfer with a `cancelled` flag (which must outlive it) ends early once the flag is set
  // and cancel_flagged() called: `done` runs with CURLE_ABORTED_BY_CALLBACK.
  void start(CURL* easy, Done done, const std::atomic<bool>* cancelled = nullptr);

  // Soon ends every transfer whose flag is set, waiting or running; the others go on untouched.
  // Any thread.
  void cancel_flagged();

  // A share handle for TLS sessions and DNS, set on every easy handle.
  CURLSH* share() const { return share_; }

 private:
  struct Pending {
    CURL* easy;
    Done done;
    const std::atomic<bool>* cancelled;
  };
  struct Active {
    Done done;
    const std::atomic<bool>* cancelled;
  };

  void run();
  void admit();
  void end_flagged();

  CURLM* multi_ = nullptr;
  CURLSH* share_ = nullptr;
  std::size_t max_active_;

  std::mutex mutex_;
  std::deque<Pending> incoming_;      // guarded by mutex_
  bool stopping_ = false;             // guarded by mutex_
  std::atomic<bool> flagged_{false};  // cancel_flagged() was called since the last look

  // Only touched by the engine thread.
  bool shutting_down_ = false;
  std::deque<Pending> waiting_;
  std::unordered_map<CURL*, Active> active_;

  std::thread thread_;
  std::thread::id thread_id_;
};

}  // namespace quarn::detail
