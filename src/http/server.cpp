#include "http/server.h"

#include <sys/sendfile.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <exception>
#include <sstream>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "http/access_log.h"
#include "http/answer_headers.h"
#include "http/connection_limits.h"
#include "http/origin_check.h"
#include "http/static_files.h"

namespace http {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

struct Server::Impl {
  Impl(const Router& r, ServerOptions o)
      : router(r),
        options(o),
        limits(BoundForDescriptorLimit(o.max_connections), o.max_connections_per_address),
        workers(o.worker_threads),
        child_process_workers(std::max(1, o.child_process_threads)) {
    // One single-threaded io_context per I/O thread: a connection lives on one of them for its
    // whole life, so its completions never hop between threads (no strand, no wake-ups).
    for (int i = 0; i < std::max(1, o.io_threads); ++i) contexts.push_back(std::make_unique<asio::io_context>(1));
  }
  asio::io_context& NextContext() { return *contexts[next_context++ % contexts.size()]; }
  const Router& router;
  ServerOptions options;
  ConnectionLimits limits;
  std::vector<Step> steps;
  std::unique_ptr<StaticFiles> statics;
  std::vector<std::unique_ptr<asio::io_context>> contexts;
  std::size_t next_context = 0;  // touched by the accepting context only
  asio::thread_pool workers;
  // Chains that wait on child processes (svn, svnadmin, svnauthz) queue here among
  // themselves, so a slow or hanging svnserve never holds the threads database routes need.
  asio::thread_pool child_process_workers;
  // Chains that change the database, one after another (see Runs::kWrites).
  asio::thread_pool writer{1};
  WriterHooks writer_hooks;
  std::atomic<int> writes_waiting{0};  // queued or running on `writer`
  asio::thread_pool& PoolFor(Runs runs) {
    if (runs == Runs::kChildProcesses) return child_process_workers;
    return runs == Runs::kWrites ? writer : workers;
  }
};

namespace {

// True for the errors that say the client sent something that is not HTTP (as opposed to
// going away or being too slow).
bool IsMalformed(beast::error_code ec) {
  if (ec.category() != beast::error_code(bhttp::error::bad_method).category()) return false;
  switch (static_cast<bhttp::error>(ec.value())) {
    case bhttp::error::bad_line_ending:
    case bhttp::error::bad_method:
    case bhttp::error::bad_target:
    case bhttp::error::bad_version:
    case bhttp::error::bad_field:
    case bhttp::error::bad_value:
    case bhttp::error::bad_content_length:
    case bhttp::error::bad_transfer_encoding:
    case bhttp::error::bad_chunk:
    case bhttp::error::bad_chunk_extension:
    case bhttp::error::bad_obs_fold:
    case bhttp::error::multiple_content_length:
    case bhttp::error::unexpected_body:
      return true;
    default:
      return false;
  }
}

/// One client connection: reads requests one after another, hands routed chains to the
/// worker pool and writes each answer on the connection's own I/O thread. Holds its place
/// among the server's connection bounds until it is destroyed.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, Server::Impl& server, ConnectionLimits::Slot slot)
      : stream_(std::move(socket)),
        send_deadline_(stream_.get_executor()),
        header_watch_(stream_.get_executor()),
        server_(server),
        slot_(std::move(slot)),
        remote_(slot_.Address()) {}

  void Start() {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      self->WatchHeader();
      self->Read();
    });
  }

 private:
  // Once a second: under pressure, a connection that has waited longer than the pressure
  // time-out for a request head (a half-sent request, or an idle kept-alive connection)
  // gives its place up, so a flood of slow clients cannot hold the server for the full
  // request time-out.
  void WatchHeader() {
    header_watch_.expires_after(std::chrono::seconds(1));
    header_watch_.async_wait([weak = weak_from_this()](beast::error_code ec) {
      auto self = weak.lock();
      if (!self || ec) return;
      if (self->reading_header_ &&
          std::chrono::steady_clock::now() - self->header_started_ >=
              std::chrono::seconds(self->server_.options.pressure_header_timeout_seconds) &&
          self->server_.limits.UnderPressure(self->remote_)) {
        return self->Close();
      }
      self->WatchHeader();
    });
  }

  void Read() {
    parser_.emplace();
    parser_->body_limit(server_.options.body_limit);
    parser_->header_limit(static_cast<std::uint32_t>(server_.options.header_limit));
    stream_.expires_after(std::chrono::seconds(first_request_ ? server_.options.request_timeout_seconds
                                                              : server_.options.idle_timeout_seconds));
    first_request_ = false;
    reading_header_ = true;
    header_started_ = std::chrono::steady_clock::now();
    bhttp::async_read_header(stream_, buffer_, *parser_,
                             beast::bind_front_handler(&Connection::OnHeader, shared_from_this()));
  }

  void OnHeader(beast::error_code ec, std::size_t) {
    reading_header_ = false;
    if (ec) return OnReadFailure(ec);
    const auto& header = parser_->get();
    // A transfer coding that does not end in "chunked" leaves the body's end unknown: reading
    // on would take the next request for this one's body (or the other way round).
    if (header.count(bhttp::field::transfer_encoding) && !parser_->chunked()) return Refuse(400, "400 bad request");
    auto expect = header[bhttp::field::expect];
    if (header.version() >= 11 && !expect.empty()) {
      if (!beast::iequals(expect, "100-continue")) return Refuse(417, "417 expectation failed");
      // The client holds the body back until it hears it is wanted; a body over the limit
      // never gets here (the declared length already failed the header read).
      if (!parser_->is_done()) return SendContinue();
    }
    ReadBody();
  }

  void SendContinue() {
    static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    asio::async_write(stream_, asio::buffer(kContinue.data(), kContinue.size()),
                      [self = shared_from_this()](beast::error_code ec, std::size_t) {
                        if (ec) return self->Close();
                        self->ReadBody();
                      });
  }

  void ReadBody() {
    if (parser_->is_done()) return Handle(parser_->release());
    bhttp::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&Connection::OnRead, shared_from_this()));
  }

  void OnRead(beast::error_code ec, std::size_t) {
    if (ec) return OnReadFailure(ec);
    Handle(parser_->release());
  }

  void OnReadFailure(beast::error_code ec) {
    if (ec == bhttp::error::body_limit) return Refuse(413, "413 request entity too large");
    if (ec == bhttp::error::header_limit) return Refuse(431, "431 request header fields too large");
    if (IsMalformed(ec)) return Refuse(400, "400 bad request");
    Close();  // the client went away or took too long: nobody to answer
  }

  // Answers a request that cannot be read to its end, then closes: what follows it on the
  // connection cannot be told apart from the rest of this one.
  void Refuse(int status, std::string body) {
    keep_alive_ = false;
    drain_before_close_ = true;
    auto started = std::chrono::steady_clock::now();
    auto& header = parser_->get();
    Request request;
    request.method = std::string(header.method_string());
    request.path = std::string(header.target().substr(0, header.target().find('?')));
    Context ctx(std::move(request));
    ctx.Text(status, "text/plain; charset=utf-8", std::move(body));
    Finish(ctx, started);
  }

  void Handle(bhttp::request<bhttp::string_body>&& message) {
    auto started = std::chrono::steady_clock::now();
    keep_alive_ = message.keep_alive();
    version_ = message.version();
    Request request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    size_t question = request.target.find('?');
    request.path = request.target.substr(0, question);
    if (question != std::string::npos) request.query = request.target.substr(question + 1);
    for (const auto& field : message) request.headers.emplace_back(Lower(field.name_string()), std::string(field.value()));
    request.body = std::move(message.body());
    request.remote_address = remote_;
    auto ctx = std::make_unique<Context>(std::move(request));

    const Route* route = nullptr;
    Guarded(*ctx, [&] {
      RefuseCrossOriginWrites(*ctx);
      if (ctx->Aborted()) return;
      for (const Step& step : server_.steps) {
        step(*ctx);
        if (ctx->Aborted()) return;
      }
      const Request& req = ctx->Req();
      bool get_or_head = req.method == "GET" || req.method == "HEAD";
      if (server_.statics && get_or_head && server_.statics->Matches(req.path)) {
        ServeStatic(*ctx);
        return;
      }
      Match match = server_.router.Find(req.method, req.path);
      switch (match.kind) {
        case Match::Kind::kRoute:
          route = match.route;
          return;
        case Match::Kind::kRedirect: {
          std::string location = match.redirect_path;
          if (!req.query.empty()) location += "?" + req.query;
          ctx->Redirect(req.method == "GET" ? 301 : 307, std::move(location));
          return;
        }
        case Match::Kind::kNotFound:
          ctx->Text(404, "text/plain", "404 page not found");
          return;
      }
    });
    if (!route || ctx->Aborted()) {
      Finish(*ctx, started);
      return;
    }
    Continue(std::move(ctx), route, 0, started);
  }

  /// Where a chain stopped: at its end (next == size), or postponed before step `next`.
  struct ChainStop {
    std::size_t next;
    std::chrono::milliseconds delay{0};
  };

  // Runs the chain from step `from` where the route says, then answers; a step that asked to
  // be postponed has the rest wait on a timer of this connection's thread, holding no worker.
  void Continue(std::unique_ptr<Context> ctx, const Route* route, std::size_t from,
                std::chrono::steady_clock::time_point started) {
    auto after = [self = shared_from_this(), route, started](std::unique_ptr<Context> ctx, ChainStop stop) {
      if (stop.next >= route->chain.size()) return self->Finish(*ctx, started);
      auto timer = std::make_shared<asio::steady_timer>(self->stream_.get_executor(), stop.delay);
      timer->async_wait([self, timer, ctx = std::move(ctx), route, stop, started](beast::error_code) mutable {
        self->Continue(std::move(ctx), route, stop.next, started);
      });
    };
    if (route->runs == Runs::kInline) {
      ChainStop stop = RunChain(*ctx, *route, from);
      return after(std::move(ctx), stop);
    }
    // Handlers may block on SQLite or svn: they run on the worker pool, never on an I/O thread.
    const bool write = route->runs == Runs::kWrites;
    if (write) server_.writes_waiting.fetch_add(1, std::memory_order_relaxed);
    asio::post(server_.PoolFor(route->runs), [self = shared_from_this(), executor = stream_.get_executor(),
                                              ctx = std::move(ctx), route, from, started, write, after]() mutable {
      ChainStop stop = write ? self->RunWrite(*ctx, *route, from, started) : RunChain(*ctx, *route, from);
      asio::post(executor, [ctx = std::move(ctx), stop, after]() mutable { after(std::move(ctx), stop); });
      if (write) self->AfterWrite();
    });
  }

  ChainStop RunWrite(Context& ctx, const Route& route, std::size_t from, std::chrono::steady_clock::time_point queued) {
    const auto& around = server_.writer_hooks.around;
    if (!around) return RunChain(ctx, route, from);
    ChainStop stop{route.chain.size()};
    Guarded(ctx, [&] { around(queued, [&] { stop = RunChain(ctx, route, from); }); });
    return stop;
  }

  // The answer is already on its way; with no other write waiting, the writers' thread
  // has time for its own upkeep.
  void AfterWrite() {
    if (server_.writes_waiting.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (!server_.writer_hooks.idle) return;
    try {
      server_.writer_hooks.idle();
    } catch (const std::exception& failure) {
      std::fprintf(stderr, "writers' upkeep failed: %s\n", failure.what());
    } catch (...) {
      std::fprintf(stderr, "writers' upkeep failed\n");
    }
  }

  static ChainStop RunChain(Context& ctx, const Route& route, std::size_t from) {
    ChainStop stop{route.chain.size()};
    Guarded(ctx, [&] {
      for (std::size_t i = from; i < route.chain.size(); ++i) {
        route.chain[i](ctx);
        if (ctx.Aborted()) return;
        if (auto delay = ctx.TakePostponement(); delay.count() > 0) {
          stop = ChainStop{i + 1, delay};
          return;
        }
      }
    });
    return stop;
  }

  // Runs part of a chain; a failure becomes 500 with an empty body unless an answer was
  // already produced, and the details go to standard error.
  template <class Body>
  static void Guarded(Context& ctx, Body&& body) {
    try {
      body();
    } catch (const std::exception& failure) {
      Recover(ctx, failure.what());
    } catch (...) {
      Recover(ctx, "unknown failure");
    }
  }

  static void Recover(Context& ctx, std::string_view what) {
    WriteRecoveryLog(what, ctx.Req().method, ctx.Req().path);
    ctx.Abort();
    if (!ctx.Res().written) {
      ctx.Res().headers.clear();
      ctx.Res().status = 500;
      ctx.Res().content_type.clear();
      ctx.Res().body.clear();
      ctx.Res().written = true;
    }
  }

  void ServeStatic(Context& ctx) {
    StaticFiles::Answer answer = server_.statics->Serve(ctx.Req());
    if (answer.status == 404) {
      ctx.Text(404, "text/plain", "404 page not found");
      return;
    }
    static_answer_ = std::move(answer);
  }

  void Finish(Context& ctx, std::chrono::steady_clock::time_point started) {
    const Request& req = ctx.Req();
    bool head = req.method == "HEAD";
    int status = static_answer_ ? static_answer_->status : (ctx.Res().written ? ctx.Res().status : 404);
    if (!static_answer_ && !ctx.Res().written) ctx.Text(404, "text/plain", "404 page not found");
    WriteAccessLog(status, std::chrono::steady_clock::now() - started, remote_, req.method, req.path);

    if (static_answer_) {
      StaticFiles::Answer answer = std::move(*static_answer_);
      static_answer_.reset();
      auto res = std::make_shared<bhttp::response<bhttp::empty_body>>(static_cast<bhttp::status>(answer.status), version_);
      res->keep_alive(keep_alive_);
      res->set(bhttp::field::last_modified, answer.last_modified);
      AddAnswerHeaders(res->base(), true);
      if (answer.status == 200) {
        res->set(bhttp::field::content_type, answer.content_type);
        res->content_length(answer.file->Size());
      }
      if (head || !answer.file) {
        Write(bhttp::message_generator(std::move(*res)));
      } else {
        WriteFile(std::move(res), std::move(answer.file));
      }
      return;
    }

    Response& out = ctx.Res();
    bhttp::response<bhttp::string_body> res{static_cast<bhttp::status>(out.status), version_};
    res.keep_alive(keep_alive_);
    if (!out.content_type.empty()) res.set(bhttp::field::content_type, out.content_type);
    for (const auto& [name, value] : out.headers) res.insert(name, value);
    AddAnswerHeaders(res.base(), false);
    bool bodiless = out.status == 204 || out.status == 304;
    if (!bodiless) res.content_length(out.body.size());
    if (!head && !bodiless) res.body() = std::move(out.body);
    Write(bhttp::message_generator(std::move(res)));
  }

  void Write(bhttp::message_generator&& message) {
    stream_.expires_after(std::chrono::seconds(server_.options.request_timeout_seconds));
    beast::async_write(stream_, std::move(message),
                       [self = shared_from_this()](beast::error_code ec, std::size_t) {
                         if (!ec && self->drain_before_close_) return self->DrainThenClose();
                         if (ec || !self->keep_alive_) return self->Close();
                         self->Read();
                       });
  }

  /// One static file on its way out: the header text, then the file's bytes.
  struct FileSend {
    std::string header;
    std::size_t header_sent = 0;
    std::shared_ptr<const OpenFile> file;
    long long offset = 0;
  };

  // Sends the header and then the file straight from its descriptor to the socket, so file
  // bytes never pass through user space; MSG_MORE lets the header share the first segment.
  void WriteFile(std::shared_ptr<bhttp::response<bhttp::empty_body>> header, std::shared_ptr<const OpenFile> file) {
    auto job = std::make_shared<FileSend>();
    std::ostringstream text;
    text << header->base();
    job->header = text.str();
    job->file = std::move(file);
    send_deadline_.expires_after(std::chrono::seconds(server_.options.request_timeout_seconds));
    send_deadline_.async_wait([weak = weak_from_this()](beast::error_code timer_ec) {
      if (auto alive = weak.lock(); alive && !timer_ec) alive->Close();
    });
    PumpFile(std::move(job));
  }

  void PumpFile(std::shared_ptr<FileSend> job) {
    auto& socket = stream_.socket();
    if (!non_blocking_) {
      beast::error_code ec;
      socket.native_non_blocking(true, ec);
      if (ec) return Close();
      non_blocking_ = true;
    }
    const long long size = job->file->Size();
    while (job->header_sent < job->header.size() || job->offset < size) {
      ssize_t sent;
      if (job->header_sent < job->header.size()) {
        sent = ::send(socket.native_handle(), job->header.data() + job->header_sent,
                      job->header.size() - job->header_sent, MSG_NOSIGNAL | (size > 0 ? MSG_MORE : 0));
        if (sent > 0) job->header_sent += static_cast<std::size_t>(sent);
      } else {
        off_t position = job->offset;
        sent = ::sendfile(socket.native_handle(), job->file->Fd(), &position, static_cast<size_t>(size - job->offset));
        if (sent > 0) job->offset += sent;
      }
      if (sent > 0) continue;
      if (sent < 0 && errno == EINTR) continue;
      if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        socket.async_wait(tcp::socket::wait_write, [self = shared_from_this(), job](beast::error_code wait_ec) {
          if (wait_ec) return self->Close();
          self->PumpFile(job);
        });
        return;
      }
      return Close();  // the file shrank or the peer went away
    }
    send_deadline_.cancel();
    if (!keep_alive_) return Close();
    Read();
  }

  // The client may still be sending the body we refused; closing with unread input would
  // reset the connection and lose our answer, so read and drop the rest for a moment first.
  // The moment is fixed once: a client that keeps sending cannot keep the connection.
  void DrainThenClose() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.expires_after(std::chrono::seconds(2));
    DrainSome(std::make_shared<std::array<char, 16384>>());
  }

  void DrainSome(std::shared_ptr<std::array<char, 16384>> scratch) {
    stream_.async_read_some(asio::buffer(*scratch), [self = shared_from_this(), scratch](beast::error_code read_ec, std::size_t) {
      if (read_ec) return self->Close();
      self->DrainSome(scratch);
    });
  }

  void Close() {
    header_watch_.cancel();
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.socket().close(ec);
  }

  beast::tcp_stream stream_;
  asio::steady_timer send_deadline_;
  asio::steady_timer header_watch_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  Server::Impl& server_;
  ConnectionLimits::Slot slot_;
  std::string remote_;
  bool reading_header_ = false;
  std::chrono::steady_clock::time_point header_started_;
  bool keep_alive_ = false;
  bool non_blocking_ = false;
  bool drain_before_close_ = false;
  bool first_request_ = true;
  unsigned version_ = 11;
  std::optional<StaticFiles::Answer> static_answer_;
};

std::string ClientAddress(const tcp::socket& socket) {
  beast::error_code ec;
  auto endpoint = socket.remote_endpoint(ec);
  if (ec) return {};
  auto address = endpoint.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  }
  return address.to_string();
}

/// Accepts connections for as long as the listening socket is open. A connection over the
/// bounds is closed at once. When accepting fails for want of descriptors or memory, the
/// pending connections stay queued in the kernel and the loop waits (50 ms, doubling up to
/// 1 s, back to nothing after a success) instead of asking again at once, which would spin
/// on the same error. Lives on the listening socket's I/O thread only.
class AcceptLoop {
 public:
  AcceptLoop(tcp::acceptor& acceptor, Server::Impl& server)
      : acceptor_(acceptor), server_(server), pause_timer_(acceptor.get_executor()) {}

  void Start() {
    acceptor_.async_accept(server_.NextContext(), [this](beast::error_code ec, tcp::socket socket) {
      if (!acceptor_.is_open() || ec == asio::error::operation_aborted) return;
      if (ec && ec != asio::error::connection_aborted) return Pause();
      pause_ = std::chrono::milliseconds(0);
      if (!ec) Admit(std::move(socket));
      Start();
    });
  }

 private:
  void Pause() {
    pause_ = std::clamp(pause_ * 2, std::chrono::milliseconds(50), std::chrono::milliseconds(1000));
    pause_timer_.expires_after(pause_);
    pause_timer_.async_wait([this](beast::error_code ec) {
      if (!ec) Start();
    });
  }

  void Admit(tcp::socket socket) {
    ConnectionLimits::Slot slot = server_.limits.TryTake(ClientAddress(socket));
    if (!slot) return;  // the socket closes here: over a bound
    beast::error_code ec;
    socket.set_option(tcp::no_delay(true), ec);
    std::make_shared<Connection>(std::move(socket), server_, std::move(slot))->Start();
  }

  tcp::acceptor& acceptor_;
  Server::Impl& server_;
  asio::steady_timer pause_timer_;
  std::chrono::milliseconds pause_{0};
};

}  // namespace

Server::Server(const Router& router, ServerOptions options) : impl_(std::make_unique<Impl>(router, options)) {}

Server::~Server() {
  for (auto& context : impl_->contexts) context->stop();
  impl_->workers.stop();
  impl_->workers.join();
  impl_->writer.stop();
  impl_->writer.join();
}

void Server::Use(Step step) { impl_->steps.push_back(std::move(step)); }

void Server::SetWriterHooks(WriterHooks hooks) { impl_->writer_hooks = std::move(hooks); }

void Server::PostChildProcessJob(std::function<void()> job) {
  asio::post(impl_->child_process_workers, [job = std::move(job)] {
    try {
      job();
    } catch (const std::exception& failure) {
      std::fprintf(stderr, "a background job failed: %s\n", failure.what());
    } catch (...) {
      std::fprintf(stderr, "a background job failed\n");
    }
  });
}

void Server::Static(std::string url_prefix, std::string directory) {
  impl_->statics = std::make_unique<StaticFiles>(std::move(url_prefix), std::move(directory));
}

bool Server::Run(std::int64_t port) {
  auto report = [this, port](const std::string& what) {
    if (impl_->options.debug) std::fprintf(stderr, "[TARN-debug] [ERROR] listen tcp :%lld: %s\n", static_cast<long long>(port), what.c_str());
    return false;
  };
  if (port < 0 || port > 65535) return report("invalid port");
  tcp::acceptor acceptor(*impl_->contexts[0]);
  beast::error_code ec;
  tcp::endpoint endpoint(asio::ip::address_v6::any(), static_cast<unsigned short>(port));
  acceptor.open(endpoint.protocol(), ec);
  if (ec) {
    endpoint = tcp::endpoint(asio::ip::address_v4::any(), static_cast<unsigned short>(port));
    acceptor.open(endpoint.protocol(), ec);
  } else {
    acceptor.set_option(asio::ip::v6_only(false), ec);
  }
  if (ec) return report(ec.message());
  acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  acceptor.bind(endpoint, ec);
  if (ec) return report(ec.message());
  acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return report(ec.message());

  AcceptLoop accept_loop(acceptor, *impl_);
  accept_loop.Start();
  // SIGINT and SIGTERM end serving normally, so pending output is written before exit.
  asio::signal_set stop_signals(*impl_->contexts[0], SIGINT, SIGTERM);
  stop_signals.async_wait([this](beast::error_code ec, int) {
    if (ec) return;
    for (auto& context : impl_->contexts) context->stop();
  });
  std::vector<std::thread> threads;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keep_running;
  for (auto& context : impl_->contexts) keep_running.push_back(asio::make_work_guard(*context));
  for (std::size_t i = 1; i < impl_->contexts.size(); ++i) {
    threads.emplace_back([context = impl_->contexts[i].get()] { context->run(); });
  }
  impl_->contexts[0]->run();
  for (auto& thread : threads) thread.join();
  return true;
}

}  // namespace http
